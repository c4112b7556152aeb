/* Renders a song to a WAV file through libqz5m's C API: the built-in song
 * 'zerith' (no SONG, or ""), or the XM file given, one pass or the seconds
 * given.
 *
 *   qz5m-example-c OUTPUT.wav [SONG.xm [SECONDS]]
 */
#include <qz5m/qz5m.h>

#include <stdio.h>
#include <stdlib.h>

/* Stores value little-endian, lowest byte first, as the WAV fields need: 0x11223344 becomes the
   bytes 44 33 22 11. */
static void put32(unsigned char* at, unsigned long value)
{
    int i;
    for (i = 0; i < 4; ++i)
        at[i] = (unsigned char)(value >> (8 * i));
}

/* A 44-byte WAV header for 16-bit stereo at rate. */
static void wavHeader(unsigned char header[44], unsigned long dataBytes, unsigned long rate)
{
    static const unsigned char fixed[44] = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ',
                                            16,  0,   0,   0,   1, 0, 2, 0, 0,   0,   0,   0,   0,   0,   0,   0,
                                            4,   0,   16,  0,   'd', 'a', 't', 'a', 0, 0, 0, 0};
    int i;
    for (i = 0; i < 44; ++i)
        header[i] = fixed[i];
    /* Only the size- and rate-dependent fields are patched. The RIFF size at 4 counts everything
       after its own 8 bytes, so 36 header bytes plus the data. Offsets 24 and 28 take the rate and
       the byte rate, at 4 bytes per 16-bit stereo frame, and 40 takes the data size. */
    put32(header + 4, 36 + dataBytes);
    put32(header + 24, rate);
    put32(header + 28, rate * 4);
    put32(header + 40, dataBytes);
}

/* Prints the status message, then ": " and the reason when the report's refusal is not empty, and
   returns 1 for main to use as its exit status. */
static int fail(const char* what, qz5m_status status, const qz5m_report* report)
{
    const char* reason = qz5m_report_refusal(report);
    fprintf(stderr, "qz5m-example-c: %s: %s%s%s\n", what, qz5m_status_message(status), *reason ? ": " : "", reason);
    return 1;
}

int main(int argc, char** argv)
{
    enum { blockFrames = 1000 };
    static int16_t block[2 * blockFrames];
    qz5m_report* report;
    qz5m_player* player = NULL;
    qz5m_song_info info;
    qz5m_status status;
    unsigned char header[44];
    unsigned long written = 0;
    long long limit = -1;
    double seconds = 0;
    int rendered = 0, i;
    FILE* out;

    if (argc < 2 || argc > 4) {
        fprintf(stderr, "usage: qz5m-example-c OUTPUT.wav [SONG.xm [SECONDS]]\n");
        return 2;
    }
    report = qz5m_report_create();
    if (argc >= 3 && argv[2][0] != '\0')
        status = qz5m_open_file(argv[2], QZ5M_DEFAULT_RATE, report, &player);
    else
        status = qz5m_open_builtin(QZ5M_DEFAULT_RATE, report, &player);
    if (status != QZ5M_OK)
        return fail(argc >= 3 && argv[2][0] ? argv[2] : "the built-in song", status, report);
    for (i = 0; i < qz5m_report_repair_count(report); ++i)
        fprintf(stderr, "repaired: %s\n", qz5m_report_repair(report, i));
    qz5m_get_song_info(player, &info);
    qz5m_get_pass_length(player, NULL, &seconds, NULL);
    fprintf(stderr, "%s: %d channels, one pass %.3f s\n", info.name, info.channels, seconds);
    /* Without SECONDS the limit stays -1 and rendering runs until the player gives no frames.
       SECONDS is rounded to the nearest frame: 1.5 becomes 1.5 times QZ5M_DEFAULT_RATE plus a
       half, truncated. */
    if (argc == 4)
        limit = (long long)(atof(argv[3]) * QZ5M_DEFAULT_RATE + 0.5);

    out = fopen(argv[1], "wb");
    if (!out) {
        perror(argv[1]);
        return 1;
    }
    /* A header with a zero data size fills the first 44 bytes for now. The real sizes are known
       only after rendering, when the header is written again over them. */
    wavHeader(header, 0, QZ5M_DEFAULT_RATE);
    fwrite(header, 1, sizeof header, out);
    do {
        int frames = blockFrames;
        /* written counts bytes, so written / 4 is the frames so far. Near the limit the last block
           is cut to what remains, and at the limit no frames are asked for. */
        if (limit >= 0 && limit - (long long)(written / 4) < frames)
            frames = (int)(limit - (long long)(written / 4));
        qz5m_render_s16(player, block, frames, &rendered);
        /* The WAV holds little-endian samples, as x86 and ARM keep them. */
        fwrite(block, 4, (size_t)rendered, out);
        written += 4ul * (unsigned long)rendered;
    } while (rendered > 0);
    wavHeader(header, written, QZ5M_DEFAULT_RATE);
    if (fseek(out, 0, SEEK_SET) != 0 || fwrite(header, 1, sizeof header, out) != sizeof header || fclose(out) != 0) {
        perror(argv[1]);
        return 1;
    }
    qz5m_close(player);
    qz5m_report_destroy(report);
    return 0;
}
