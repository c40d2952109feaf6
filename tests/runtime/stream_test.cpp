// The text streams over the fake DOS: CR LF on output, CR dropped on input,
// buffering, the order of output and reads, and write errors reported.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "fake_dos.h"
#include "platform/dos/runtime/core.h"
#include "platform/dos/runtime/dos_io.h"

namespace {

// Copies of the streams as they stand before the first test. SetUp assigns them back, so that an
// error, an end of input or a byte given back in one test does not reach the next.
const rt::Stream initial_input = rt::standard_input;
const rt::Stream initial_output = rt::standard_output;
const rt::Stream initial_error = rt::standard_error;

class Streams : public ::testing::Test {
  protected:
    void SetUp() override {
        reset_fake_dos();
        rt::standard_input = initial_input;
        rt::standard_output = initial_output;
        rt::standard_error = initial_error;
        rt::error_number = 0;
    }
    // The process end closes whatever file a test left open.
    void TearDown() override {
        // exit_process ends in dos::terminate, which the fake turns into an exception; it is
        // caught here so that the test program runs on. This happens before the next SetUp resets
        // the fake, so late flushes still find their handle.
        try {
            rt::exit_process(0);
        } catch (const FakeTerminate &) {
        }
    }

    static int print(rt::Stream *stream, const char *format, ...) {
        va_list args;
        va_start(args, format);
        int result = rt::stream_vprintf(stream, format, args);
        va_end(args);
        return result;
    }

    static std::string read_all(rt::Stream *stream) {
        std::string text;
        // c is an int, so that END_OF_FILE stays distinct from the bytes; it is narrowed only once
        // it is known to be one.
        for (int c; (c = rt::stream_get(stream)) != rt::END_OF_FILE;)
            text += char(c);
        return text;
    }

    rt::Stream *const in = &rt::standard_input;
    rt::Stream *const out = &rt::standard_output;
    rt::Stream *const err = &rt::standard_error;
};

// --- output ---

TEST_F(Streams, ConsoleStreamsGoOutAtTheEndOfEachCallWithCrLf) {
    EXPECT_EQ(rt::stream_puts("KORVEL  1.2\n", out), 0);
    EXPECT_EQ(fake_dos().output, "KORVEL  1.2\r\n");
    EXPECT_EQ(rt::stream_put('x', err), 'x');
    EXPECT_EQ(fake_dos().error, "x");
    // "name: y" is 7 characters and the two line ends make 9, although 11 bytes reach DOS.
    EXPECT_EQ(print(out, "%s: %c\n\n", "name", 'y'), 9) << "a line end counts once";
    EXPECT_EQ(fake_dos().output, "KORVEL  1.2\r\nname: y\r\n\r\n");
    EXPECT_EQ(rt::stream_put(0xE9, out), 0xE9) << "fputc returns the byte as unsigned char";
}

TEST_F(Streams, LongTextsPassTheBufferInOrder) {
    std::string text;
    for (int i = 0; i < 300; ++i)
        text += char('a' + i % 26) + std::string(i % 7 == 0 ? "\n" : "");
    // The expected bytes are built apart from the runtime. The text has 300 letters and 43 line
    // ends, one after each i divisible by 7, so 343 characters must arrive as 386 bytes, with no
    // CR lost or doubled where the buffer is emptied.
    std::string expected;
    for (char c : text)
        expected += c == '\n' ? std::string("\r\n") : std::string(1, c);
    rt::stream_puts(text.c_str(), out);
    EXPECT_EQ(fake_dos().output, expected);
}

TEST_F(Streams, FileIsBufferedUntilFlushOrClose) {
    rt::Stream *file = rt::stream_open("TODAY.bat", "w");
    ASSERT_NE(file, nullptr);
    // Looked up with count, since operator[] would itself add the missing entry and hide a create
    // that never came.
    EXPECT_EQ(fake_dos().files.count("TODAY.bat"), 1u);
    print(file, "set %s=%s\n", "TODAY", "910603");
    EXPECT_EQ(fake_dos().files["TODAY.bat"], "") << "still in the buffer";
    EXPECT_EQ(rt::stream_flush(file), 0);
    EXPECT_EQ(fake_dos().files["TODAY.bat"], "set TODAY=910603\r\n");
    print(file, "set %s=%s\n", "TODAY2", "910610");
    EXPECT_EQ(rt::stream_close(file), 0);
    // The second line was never flushed by the test: close has to write it, after the bytes
    // already in the file.
    EXPECT_EQ(fake_dos().files["TODAY.bat"], "set TODAY=910603\r\nset TODAY2=910610\r\n");
    EXPECT_FALSE(fake_dos().handle_open[0]);
}

TEST_F(Streams, FlushOfNullFlushesTheFileToo) {
    rt::Stream *file = rt::stream_open("A.bat", "w");
    ASSERT_NE(file, nullptr);
    rt::stream_puts("set A=1\n", file);
    EXPECT_EQ(rt::stream_flush_all(), 0);
    EXPECT_EQ(fake_dos().files["A.bat"], "set A=1\r\n");
}

TEST_F(Streams, OpenRefusals) {
    EXPECT_EQ(rt::stream_open("A.bat", "r"), nullptr);
    EXPECT_EQ(rt::error_number, rt::ERROR_INVALID);
    // The fake holds the code as a positive number and dos::create negates it, as it does for the
    // other refusals.
    fake_dos().create_error = dos::ACCESS_DENIED;
    EXPECT_EQ(rt::stream_open("A.bat", "w"), nullptr);
    EXPECT_EQ(rt::error_number, EACCES) << "DOS's reason";
    fake_dos().create_error = 0;

    // A device name gives the device, not a file: refused, the handle closed.
    fake_dos().devices.insert("CON.bat");
    // dos::create succeeds here and only is_device tells that the name is a device. The handle is
    // therefore already open when the stream is refused, and back() below is that handle.
    EXPECT_EQ(rt::stream_open("CON.bat", "w"), nullptr);
    EXPECT_EQ(rt::error_number, rt::ERROR_DEVICE);
    EXPECT_STREQ(rt::error_text(rt::error_number), "Is a device, not a file");
    EXPECT_FALSE(fake_dos().handle_open.back());

    rt::Stream *file = rt::stream_open("A.bat", "w");
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(rt::stream_open("B.bat", "w"), nullptr) << "one file at a time";
    EXPECT_EQ(rt::error_number, rt::ERROR_TOO_MANY_OPEN);
    EXPECT_EQ(rt::stream_close(file), 0);
    file = rt::stream_open("B.bat", "w");
    ASSERT_NE(file, nullptr) << "the closed slot is free again";
    // The slot was used before, so this also shows that a new stream starts without an error.
    EXPECT_EQ(rt::stream_error(file), 0);
}

// --- write errors: a lost line is never reported as success ---

TEST_F(Streams, DiskFullIsReportedByFlushAndClose) {
    rt::Stream *file = rt::stream_open("A.bat", "w");
    ASSERT_NE(file, nullptr);
    // The line is 9 bytes with its CR LF, so DOS takes "set A" and returns 5. The short count is
    // the only sign of a full disk, and the stream has to turn it into ENOSPC itself.
    fake_dos().write_room = 5;
    rt::stream_puts("set A=1\n", file);
    EXPECT_EQ(rt::stream_flush(file), rt::END_OF_FILE);
    EXPECT_EQ(rt::error_number, ENOSPC) << "a write that DOS completed short";
    EXPECT_NE(rt::stream_error(file), 0);
    EXPECT_EQ(fake_dos().files["A.bat"], "set A");
    EXPECT_EQ(rt::stream_close(file), rt::END_OF_FILE) << "the error stays with the stream";
    EXPECT_EQ(rt::error_number, ENOSPC) << "the number of the write that failed";
}

TEST_F(Streams, FailureInsideABufferFullIsReportedAtClose) {
    rt::Stream *file = rt::stream_open("A.bat", "w");
    ASSERT_NE(file, nullptr);
    fake_dos().write_error = dos::CRITICAL_ERROR;
    // Ten bytes more than the buffer holds, so stream_puts has to write before it returns and
    // meets the error within the call.
    std::string text(rt::STREAM_BUFFER_SIZE + 10, 'x');
    EXPECT_EQ(rt::stream_puts(text.c_str(), file), rt::END_OF_FILE);
    EXPECT_EQ(print(file, "%s", "y"), rt::END_OF_FILE);
    EXPECT_EQ(rt::stream_put('z', file), rt::END_OF_FILE);
    // DOS accepts writes again from here on, so only the error remembered by the stream can make
    // the close fail.
    fake_dos().write_error = 0;
    EXPECT_EQ(rt::stream_close(file), rt::END_OF_FILE)
        << "the last flush worked, an earlier one not";
    EXPECT_EQ(rt::error_number, rt::ERROR_IO);
}

TEST_F(Streams, CloseFailureIsReported) {
    rt::Stream *file = rt::stream_open("A.bat", "w");
    ASSERT_NE(file, nullptr);
    // Nothing was written to this stream, so the failure can come only from dos::close.
    fake_dos().close_error = dos::CRITICAL_ERROR;
    EXPECT_EQ(rt::stream_close(file), rt::END_OF_FILE);
    EXPECT_EQ(rt::error_number, EIO);
}

// Each call that writes the file leaves the number of DOS's reason.
TEST_F(Streams, EachRefusalLeavesDosReason) {
    struct Row {
        int16_t code;
        int number;
    };
    const Row rows[] = {{dos::PATH_NOT_FOUND, ENOENT},
                        {dos::ACCESS_DENIED, EACCES},
                        {dos::CRITICAL_ERROR, EIO},
                        {0x20, rt::ERROR_OTHER}}; // a sharing violation
    for (const Row &row : rows) {
        SCOPED_TRACE(row.code);
        // Drops the fake's handles but not the runtime's own record of its open file. Each row
        // after the first thus also shows that the failed close before it freed the slot;
        // otherwise the open would be refused as one too many.
        reset_fake_dos();
        fake_dos().create_error = row.code;
        EXPECT_EQ(rt::stream_open("A.bat", "w"), nullptr);
        EXPECT_EQ(rt::error_number, row.number) << "create";

        fake_dos().create_error = 0;
        rt::Stream *file = rt::stream_open("A.bat", "w");
        ASSERT_NE(file, nullptr);
        rt::stream_puts("set A=1\n", file);
        fake_dos().write_error = row.code;
        // Cleared so that the number checked comes from this flush and is not left over from the
        // refused create.
        rt::error_number = 0;
        EXPECT_EQ(rt::stream_flush(file), rt::END_OF_FILE);
        EXPECT_EQ(rt::error_number, row.number) << "write";
        // write_error is still set, so both the write and the close may refuse. They share one
        // code, so the number expected is the same whichever is reported.
        fake_dos().close_error = row.code;
        rt::error_number = 0;
        EXPECT_EQ(rt::stream_close(file), rt::END_OF_FILE);
        EXPECT_EQ(rt::error_number, row.number) << "close";
    }
}

TEST_F(Streams, ConsoleWriteFailureIsReturned) {
    // Console streams write at the end of each call, so the call that lost the bytes can itself
    // return the failure, with no flush needed.
    fake_dos().write_error = dos::CRITICAL_ERROR;
    EXPECT_EQ(rt::stream_puts("a", out), rt::END_OF_FILE);
    EXPECT_EQ(rt::stream_put('a', out), rt::END_OF_FILE);
    EXPECT_EQ(print(out, "%d", 5), rt::END_OF_FILE);
    EXPECT_EQ(rt::error_number, rt::ERROR_IO);
}

TEST_F(Streams, ProcessEndFlushesClosesAndEndsWithTheLowByte) {
    rt::Stream *file = rt::stream_open("A.bat", "w");
    ASSERT_NE(file, nullptr);
    rt::stream_puts("set A=1\n", file);
    uint8_t status = 0;
    try {
        // The status is one byte: 300 - 256 = 44. The file is left open on purpose, as its flush
        // and close are the work of exit_process here.
        rt::exit_process(300);
    } catch (const FakeTerminate &end) {
        status = end.status;
    }
    EXPECT_EQ(status, 300 % 256);
    EXPECT_EQ(fake_dos().files["A.bat"], "set A=1\r\n");
    EXPECT_FALSE(fake_dos().handle_open[0]);
}

// --- input ---

// Regression: a console that ends a line with a lone CR (DOSBox) lost the
// key typed after the line, read on in search of a byte that was not CR.
TEST_F(Streams, InputEndsLinesAtCrLfOrLoneCrAndEndsAtReadZero) {
    // After "ab" comes CR LF, after "cd" a lone CR, after "e" a lone LF, then a lone CR and a CR
    // LF. Each of the five gives one line end, so three stand between "e" and "f".
    fake_dos().input = "ab\r\ncd\re\n\r\r\nf";
    EXPECT_EQ(read_all(in), "ab\ncd\ne\n\n\nf");
    // Once DOS has returned 0 bytes, a further get must not call dos::read again; on a real
    // console that would wait for another key.
    int reads = fake_dos().reads;
    EXPECT_EQ(rt::stream_get(in), rt::END_OF_FILE);
    EXPECT_EQ(fake_dos().reads, reads) << "the end of input stays";
}

TEST_F(Streams, ReadsOneByteAtATime) {
    fake_dos().input = "N12/31/1988\r\nY";
    EXPECT_EQ(rt::stream_get(in), 'N');
    EXPECT_EQ(fake_dos().input_read, 1u);
    int month = 0, day = 0, year = 0;
    auto scan = [&](const char *format, ...) {
        va_list args;
        va_start(args, format);
        int result = rt::vscan(&in->source, format, args);
        va_end(args);
        return result;
    };
    EXPECT_EQ(scan("%d/%d/%d", &month, &day, &year), 3);
    EXPECT_EQ(month, 12);
    EXPECT_EQ(day, 31);
    EXPECT_EQ(year, 1988);
    // The line end that stopped the year is given back; the key after it
    // is still with DOS.
    EXPECT_EQ(fake_dos().input_read, 12u);
    EXPECT_EQ(rt::stream_get(in), '\n');
    // This get meets the LF left over from the CR LF and has to drop it before it returns the key.
    EXPECT_EQ(rt::stream_get(in), 'Y');
}

// The prompt is out before the read waits: the call that wrote it wrote it
// out at its end, whichever of the writing calls it was.
TEST_F(Streams, PromptIsOutBeforeTheFirstRead) {
    fake_dos().input = "y";
    rt::stream_puts("Press ", out);
    rt::stream_put('Y', out);
    print(out, "%c", '?');
    EXPECT_EQ(rt::stream_get(in), 'y');
    // The fake copied handle 1's bytes on entry to the first dos::read, so text written out later
    // would not be in it.
    EXPECT_EQ(fake_dos().output_at_first_read, "Press Y?");
}

TEST_F(Streams, ReadFailureIsTheEndWithTheErrorSet) {
    fake_dos().read_error = dos::CRITICAL_ERROR;
    EXPECT_EQ(rt::stream_get(in), rt::END_OF_FILE);
    // The return value is the same as at the end of input; only the stream's error tells the two
    // apart.
    EXPECT_NE(rt::stream_error(in), 0);
    EXPECT_EQ(rt::error_number, rt::ERROR_IO);
}

TEST_F(Streams, UngetGivesBackOneByteAndClearsTheEnd) {
    fake_dos().input = "a";
    EXPECT_EQ(rt::stream_get(in), 'a');
    EXPECT_EQ(rt::stream_unget('a', in), 'a');
    EXPECT_EQ(rt::stream_unget('b', in), rt::END_OF_FILE) << "one byte only";
    EXPECT_EQ(rt::stream_get(in), 'a');
    EXPECT_EQ(rt::stream_get(in), rt::END_OF_FILE);
    EXPECT_EQ(rt::stream_unget(rt::END_OF_FILE, in), rt::END_OF_FILE);
    // Accepted because the refused END_OF_FILE before it took up no room. It also clears the end
    // of input, which the last lines of the test rely on.
    EXPECT_EQ(rt::stream_unget('z', in), 'z');
    EXPECT_EQ(rt::stream_get(in), 'z');
    // The fake had handed out all its input; appending makes dos::read succeed again, as when a
    // user types on after an end of input.
    fake_dos().input += "q";
    EXPECT_EQ(rt::stream_get(in), 'q') << "after ungetc the input is read again";
}

// --- perror ---

// The numbers that have a text, as the host writes them.
TEST_F(Streams, PrintErrorWritesTheLineTheHostWrites) {
    struct Row {
        const char *prefix;
        int number;
    };
    // Besides the numbers, the rows cover an empty and a null prefix, for which perror writes the
    // text alone, without a colon.
    const Row rows[] = {{"System error", EACCES}, {"x", EACCES}, {"", EACCES},
                        {nullptr, EACCES},        {"x", ENOENT}, {"x", ENOSPC}};
    for (const Row &row : rows) {
        reset_fake_dos();
        rt::error_number = row.number;
        rt::print_error(row.prefix);
        testing::internal::CaptureStderr();
        // Set after the capture has begun, since starting it may itself change errno.
        errno = row.number;
        perror(row.prefix);
        std::string theirs = testing::internal::GetCapturedStderr();
        std::string mine = fake_dos().error;
        // The host's line ends in LF alone, so the CR LF of the fake's handle 2 is reduced to that
        // before comparing.
        for (size_t at; (at = mine.find("\r\n")) != std::string::npos;)
            mine.replace(at, 2, "\n");
        EXPECT_EQ(mine, theirs) << (row.prefix ? row.prefix : "(null)") << " " << row.number;
        EXPECT_EQ(rt::error_number, row.number) << "perror keeps the number";
    }
}

TEST_F(Streams, PrintErrorOfAnotherNumber) {
    // A number for which the runtime has no text of its own. The host does have one for EINVAL, so
    // the line is spelled out here instead of compared.
    rt::error_number = EINVAL;
    rt::print_error("System error");
    EXPECT_EQ(fake_dos().error, "System error: Unknown error\r\n");
    EXPECT_EQ(rt::error_number, EINVAL);
}

} // namespace
