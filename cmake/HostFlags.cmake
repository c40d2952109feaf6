# Warnings and sanitizers for the host build, applied per target so that the
# 16-bit DOS objects never inherit them.
function(korvel_host_target target)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
  if(KORVEL_SANITIZE)
    target_compile_options(${target} PRIVATE -fsanitize=address,undefined
                                             -fno-sanitize-recover=all -fno-omit-frame-pointer)
    target_link_options(${target} PRIVATE -fsanitize=address,undefined)
  endif()
endfunction()

# Libraries that a sanitized test links must carry the sanitizer link flags too.
if(KORVEL_SANITIZE)
  add_link_options(-fsanitize=address,undefined)
endif()
