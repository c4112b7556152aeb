// Compares two renders of one song by their loudness over time: the RMS of
// every 10 ms of the mono mix, of the left and of the right channel, with
// Pearson's correlation after the second render is shifted (up to 1 s either
// way) to where its mono envelope matches best. Renders differ in length
// (one player ends a song earlier): the overlap counts.
//
//   envelope_compare REFERENCE.wav OTHER.wav
// prints "mono L R lag_ms" (correlations, then the shift applied).
// WAV files of 16-bit stereo PCM at one rate.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

struct Envelopes {
    std::vector<double> mono, left, right;
    int rate = 0;
};

uint32_t le32(const unsigned char* p) { return p[0] | p[1] << 8 | p[2] << 16 | uint32_t{p[3]} << 24; }

bool readWav(const char* path, Envelopes& out)
{
    std::ifstream file(path, std::ios::binary);
    const std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0 || std::memcmp(bytes.data() + 8, "WAVE", 4) != 0)
        return false;
    size_t at = 12;
    const unsigned char* data = nullptr;
    size_t dataBytes = 0;
    int channels = 0, bits = 0;
    while (at + 8 <= bytes.size()) {
        const uint32_t size = le32(bytes.data() + at + 4);
        const unsigned char* body = bytes.data() + at + 8;
        if (std::memcmp(bytes.data() + at, "fmt ", 4) == 0 && size >= 16) {
            channels = body[2] | body[3] << 8;
            out.rate = static_cast<int>(le32(body + 4));
            bits = body[14] | body[15] << 8;
        } else if (std::memcmp(bytes.data() + at, "data", 4) == 0) {
            data = body;
            dataBytes = std::min<size_t>(size, bytes.size() - (at + 8));
            break;
        }
        at += 8 + size + (size & 1);
    }
    if (!data || channels != 2 || bits != 16 || out.rate <= 0)
        return false;
    const size_t frames = dataBytes / 4;
    const size_t window = static_cast<size_t>(out.rate) / 100;
    for (size_t start = 0; start + window <= frames; start += window) {
        double m = 0, l = 0, r = 0;
        for (size_t f = start; f < start + window; ++f) {
            const double a = static_cast<int16_t>(data[f * 4] | data[f * 4 + 1] << 8);
            const double b = static_cast<int16_t>(data[f * 4 + 2] | data[f * 4 + 3] << 8);
            l += a * a;
            r += b * b;
            m += (a + b) * (a + b) / 4;
        }
        out.mono.push_back(std::sqrt(m / window));
        out.left.push_back(std::sqrt(l / window));
        out.right.push_back(std::sqrt(r / window));
    }
    return true;
}

// Pearson's r of a[i] and b[i + lag] over their overlap; 1 when both are
// constant and equal in shape (silence against silence).
double pearson(const std::vector<double>& a, const std::vector<double>& b, long lag)
{
    const long first = std::max(0L, -lag);
    const long last = std::min<long>(static_cast<long>(a.size()), static_cast<long>(b.size()) - lag);
    if (last - first < 2)
        return 0;
    double sa = 0, sb = 0;
    for (long i = first; i < last; ++i) {
        sa += a[i];
        sb += b[i + lag];
    }
    const double n = static_cast<double>(last - first);
    const double ma = sa / n, mb = sb / n;
    double ab = 0, aa = 0, bb = 0;
    for (long i = first; i < last; ++i) {
        const double da = a[i] - ma, db = b[i + lag] - mb;
        ab += da * db;
        aa += da * da;
        bb += db * db;
    }
    if (aa == 0 && bb == 0)
        return 1;
    if (aa == 0 || bb == 0)
        return 0;
    return ab / std::sqrt(aa * bb);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: envelope_compare REFERENCE.wav OTHER.wav\n");
        return 2;
    }
    Envelopes reference, other;
    if (!readWav(argv[1], reference) || !readWav(argv[2], other)) {
        std::fprintf(stderr, "envelope_compare: need two 16-bit stereo WAV files\n");
        return 1;
    }
    long bestLag = 0;
    double best = -2;
    for (long lag = -100; lag <= 100; ++lag) {
        const double r = pearson(reference.mono, other.mono, lag);
        if (r > best) {
            best = r;
            bestLag = lag;
        }
    }
    std::printf("%.4f %.4f %.4f %ld\n", best, pearson(reference.left, other.left, bestLag),
                pearson(reference.right, other.right, bestLag), bestLag * 10);
    return 0;
}
