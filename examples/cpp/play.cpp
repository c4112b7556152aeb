// Renders a song through libqz5m's C++ face (qz5m/qz5m.hpp): the built-in
// song 'zerith' (no SONG, or "") or the XM file given, to raw 16-bit stereo PCM, one pass
// or the seconds given, with channels muted or a seek first if asked.
//
//   qz5m-example-cpp OUTPUT.raw [SONG.xm [SECONDS [START-SECONDS]]]
#include <qz5m/qz5m.hpp>

#include <cstdio>
#include <span>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    if (argc < 2 || argc > 5) {
        std::cerr << "usage: qz5m-example-cpp OUTPUT.raw [SONG.xm [SECONDS [START-SECONDS]]]\n";
        return 2;
    }
    try {
        qz5m::LoadNotes notes;
        qz5m::Player player = argc >= 3 && *argv[2] ? qz5m::Player::fromFile(argv[2], QZ5M_DEFAULT_RATE, &notes)
                                        : qz5m::Player::builtin(QZ5M_DEFAULT_RATE, &notes);
        for (const std::string& line : notes.repairs)
            std::cerr << "repaired: " << line << '\n';
        const qz5m_song_info info = player.info();
        std::cerr << info.name << ": " << info.instruments << " instruments, one pass " << player.passSeconds()
                  << " s\n";
        if (argc >= 5)
            player.seekSeconds(std::stod(argv[4]));
        long long left = argc >= 4 ? static_cast<long long>(std::stod(argv[3]) * QZ5M_DEFAULT_RATE + 0.5) : -1;

        std::ofstream out(argv[1], std::ios::binary);
        std::vector<int16_t> block(2 * 4096);
        for (;;) {
            std::span<int16_t> buffer(block);
            if (left >= 0 && left < static_cast<long long>(block.size() / 2))
                buffer = buffer.first(static_cast<size_t>(2 * left));
            const int rendered = player.render(buffer);
            out.write(reinterpret_cast<const char*>(block.data()), std::streamsize(rendered) * 4);
            if (left >= 0)
                left -= rendered;
            if (rendered == 0 || left == 0)
                break;
        }
        if (!out.flush()) {
            std::cerr << "qz5m-example-cpp: cannot write " << argv[1] << '\n';
            return 1;
        }
    } catch (const qz5m::Error& e) {
        std::cerr << "qz5m-example-cpp: " << e.what() << '\n';
        return 1;
    }
    return 0;
}
