// Text streams over DOS handles. Output is buffered and goes out as CR LF
// at each "\n"; input is read one byte at a time so that nothing is taken
// from DOS before it is needed (keys read directly afterwards must still be
// there), and a line ends at CR LF or at a lone CR.
#include "platform/dos/runtime/core.h"
#include "platform/dos/runtime/dos_io.h"

namespace rt {

namespace {

constexpr int16_t CLOSED = -1;

Stream *stream_of(Sink *sink) {
    return reinterpret_cast<Stream *>(sink);
}

Stream *stream_of(Source *source) {
    return reinterpret_cast<Stream *>(reinterpret_cast<char *>(source) - offsetof(Stream, source));
}

void put_text_byte(Sink *sink, char c) {
    Stream *stream = stream_of(sink);
    if (c == '\n') put_text_byte(sink, '\r');
    if (stream->count == STREAM_BUFFER_SIZE) stream_flush(stream);
    stream->buffer[stream->count] = c;
    ++stream->count; // after the store: one increment in memory in KORVEL.COM
}

void put_text(Stream *stream, const char *s) {
    while (*s)
        put_text_byte(&stream->sink, *s++);
}

int read_byte(Source *source) {
    Stream *stream = stream_of(source);
    for (;;) {
        // A prompt is out before the program waits for its answer: the call
        // that wrote it wrote it out.
        if (stream->flags & (STREAM_END | STREAM_ERROR)) return END_OF_FILE;
        char c;
        int16_t got = dos::read(uint16_t(stream->handle), &c, 1);
        // The end and a failure answer at once; the flags keep the answer.
        if (got == 0) {
            stream->flags |= STREAM_END;
            return END_OF_FILE;
        }
        if (got != 1) {
            stream->flags |= STREAM_ERROR;
            error_number = ERROR_IO;
            return END_OF_FILE;
        }
        // A line ends in CR LF in a file but in a lone CR at the console
        // (DOSBox): either way one '\n', and nothing is read ahead.
        bool after_cr = stream->flags & STREAM_AFTER_CR;
        stream->flags &= uint8_t(~STREAM_AFTER_CR);
        if (c == '\r') {
            stream->flags |= STREAM_AFTER_CR;
            return '\n';
        }
        if (c != '\n' || !after_cr) return uint8_t(c);
    }
}

// The flags and the buffer of a stream that writes to handle.
constexpr Stream stream_on(int16_t handle, uint8_t flags, char *buffer) {
    return Stream{{put_text_byte}, {read_byte, END_OF_FILE}, handle, flags, 0, buffer};
}

// The end of a call that wrote: standard output and standard error go out
// now. END_OF_FILE when the stream has failed, else 0: as END_OF_FILE is -1,
// the answer ORed with a byte or a count is the call's own answer.
int end_of_call(Stream *stream) {
    static_assert(END_OF_FILE == -1);
    if (stream->flags & STREAM_EACH_CALL) return stream_flush(stream); // the same answer
    return stream->flags & STREAM_ERROR ? END_OF_FILE : 0;
}

char input_buffer[STREAM_BUFFER_SIZE]; // for writes to handle 0, as DOS allows them
char output_buffer[STREAM_BUFFER_SIZE];
char error_buffer[STREAM_BUFFER_SIZE];
char file_buffer[STREAM_BUFFER_SIZE];

constinit Stream file_stream = stream_on(CLOSED, 0, file_buffer);

} // namespace

constinit Stream standard_input = stream_on(dos::STDIN_HANDLE, STREAM_EACH_CALL, input_buffer);
constinit Stream standard_output = stream_on(dos::STDOUT_HANDLE, STREAM_EACH_CALL, output_buffer);
constinit Stream standard_error = stream_on(dos::STDERR_HANDLE, STREAM_EACH_CALL, error_buffer);

Stream *stream_open(const char *path, const char *mode) {
    int error = ERROR_INVALID;
    if (mode[0] == 'w') {
        error = ERROR_TOO_MANY_OPEN;
        if (file_stream.handle == CLOSED) {
            int16_t handle = dos::create(path);
            if (handle < 0) {
                error = error_of_dos(handle);
            } else if (dos::is_device(uint16_t(handle))) {
                // DOS opens a device for a name such as CON.BAT or NUL.BAT:
                // what is written there is not kept, so it is no file to write.
                dos::close(uint16_t(handle));
                error = ERROR_DEVICE;
            } else {
                // A closed stream has nothing buffered: its last flush emptied it.
                file_stream.handle = handle;
                file_stream.flags = 0;
                file_stream.source.pushback = END_OF_FILE;
                return &file_stream;
            }
        }
    }
    error_number = error;
    return nullptr;
}

int stream_flush(Stream *stream) {
    // 16 bits wide, as DOS's own count: KORVEL.COM compares the two registers.
    uint16_t count = stream->count;
    stream->count = 0;
    if (count != 0) {
        int16_t written = dos::write(uint16_t(stream->handle), stream->buffer, count);
        if (uint16_t(written) != count) {
            error_number = written < 0 ? error_of_dos(written) : ERROR_NO_SPACE;
            stream->flags |= STREAM_ERROR;
        }
    }
    return stream->flags & STREAM_ERROR ? END_OF_FILE : 0;
}

int stream_flush_all() {
    int result = stream_flush(&standard_output) | stream_flush(&standard_error);
    if (file_stream.handle != CLOSED) result |= stream_flush(&file_stream);
    return result;
}

int stream_close(Stream *stream) {
    int result = stream_flush(stream);
    int16_t closed = dos::close(uint16_t(stream->handle));
    if (closed != 0) {
        error_number = error_of_dos(closed);
        result = END_OF_FILE;
    }
    stream->handle = CLOSED;
    return result;
}

int stream_error(Stream *stream) {
    return stream->flags & STREAM_ERROR;
}

// Out of line (here and at a few other small helpers): one copy is smaller
// in KORVEL.COM than one in each caller.
__attribute__((noinline)) int stream_put(int c, Stream *stream) {
    put_text_byte(&stream->sink, char(c));
    return end_of_call(stream) | uint8_t(c);
}

int stream_puts(const char *s, Stream *stream) {
    put_text(stream, s);
    return end_of_call(stream);
}

int stream_vprintf(Stream *stream, const char *format, va_list args) {
    int count = vformat(&stream->sink, format, args);
    return end_of_call(stream) | count;
}

int stream_get(Stream *stream) {
    return source_get(&stream->source);
}

int stream_unget(int c, Stream *stream) {
    // The input may go on after the byte given back (a console can).
    stream->flags &= uint8_t(~STREAM_END);
    return source_unget(c, &stream->source);
}

void print_error(const char *prefix) {
    // The text first: writing the prefix must not change the number it names.
    const char *text = error_text(error_number);
    if (prefix && *prefix) {
        put_text(&standard_error, prefix);
        put_text(&standard_error, ": ");
    }
    put_text(&standard_error, text);
    stream_put('\n', &standard_error);
}

// Standard output and standard error hold nothing between calls: each call
// wrote them out at its end.
void exit_process(int status) {
    if (file_stream.handle != CLOSED) stream_close(&file_stream);
    dos::terminate(uint8_t(status));
}

} // namespace rt
