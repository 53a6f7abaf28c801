// The vector kernels of the conversions against the plain ones, bit for bit: every round mode,
// the scale factors the driver uses and some it does not, values at the edges (zero of both
// signs, full scale, clipping, NaN, infinities, rounding ties) and every block length up to a
// few vectors plus odd ones, so tails and groups that fall back to the plain kernel are seen.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <type_traits>
#include <vector>

#include "convert_kernels.h"

namespace {

using qyx::dsp::ConvertKernels;

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

struct VectorKernels {
    const char* name;
    const ConvertKernels* kernels;
};

std::vector<VectorKernels> Available()
{
    std::vector<VectorKernels> all;
    if (qyx::dsp::Avx2ConvertKernels() != nullptr) {
        all.push_back({"AVX2", qyx::dsp::Avx2ConvertKernels()});
    }
    if (qyx::dsp::Avx512ConvertKernels() != nullptr) {
        all.push_back({"AVX-512", qyx::dsp::Avx512ConvertKernels()});
    }
    return all;
}

// Floats at every edge the conversions have, each once in every lane position of a vector:
// the list is laid out again shifted by one until it has been seen at each of 16 offsets.
std::vector<float> EdgeFloats()
{
    const float edges[] = {0.0f,
                           -0.0f,
                           1.0f,
                           -1.0f,
                           0.99999994f,
                           -0.99999994f,
                           1.5f,
                           -1.5f,
                           1e9f,
                           -1e9f,
                           kInf,
                           -kInf,
                           kNaN,
                           0.5f / 32768,
                           -0.5f / 32768,
                           1.5f / 32768,
                           -2.5f / 32768,
                           32767.5f / 32768,
                           -32768.5f / 32768,
                           0.5f / 8388608,
                           1.5f / 8388608,
                           -2.5f / 8388608,
                           8388607.5f / 8388608,
                           -8388608.5f / 8388608,
                           std::numeric_limits<float>::denorm_min(),
                           2147483520.0f / 2147483648.0f,
                           0.25f,
                           -0.7f};
    std::vector<float> v;
    for (int shift = 0; shift < 16; ++shift) {
        for (int i = 0; i < shift; ++i) {
            v.push_back(0.125f * static_cast<float>(i));
        }
        v.insert(v.end(), std::begin(edges), std::end(edges));
    }
    uint32_t state = 99;
    for (int i = 0; i < 300; ++i) {
        state = state * 1664525u + 1013904223u;
        v.push_back((static_cast<float>(state >> 8) / 8388608.0f - 1.0f) * 1.1f);
    }
    return v;
}

std::vector<int> Lengths(int total)
{
    std::vector<int> lengths;
    for (int len = 1; len <= 80; ++len) {
        lengths.push_back(len);
    }
    for (int len : {127, 255, 257, 511, 1023}) {
        if (len <= total) {
            lengths.push_back(len);
        }
    }
    lengths.push_back(total);
    return lengths;
}

template <typename T>
bool SameBytes(const std::vector<T>& a, const std::vector<T>& b)
{
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(T)) == 0;
}

// The output buffers carry a fence past the block that no kernel may write.
constexpr int kFence = 64;

// Runs a plain kernel and its vector counterpart on the same input into fenced buffers filled
// with `fill` (outPerSample values a sample); true when both wrote the same bytes.
template <typename In, typename Out>
bool SameAsPlain(void (*plain)(const In*, Out*, int, float), void (*vector)(const In*, Out*, int, float), const In* in,
                 int len, float scale, int outPerSample, std::type_identity_t<Out> fill)
{
    std::vector<Out> want(static_cast<size_t>(outPerSample) * len + kFence, fill), got(want);
    plain(in, want.data(), len, scale);
    vector(in, got.data(), len, scale);
    return SameBytes(want, got);
}

TEST(ConvertKernelsTest, FloatToIntegerKernelsMatchThePlainOnes)
{
    const std::vector<float> in = EdgeFloats();
    const ConvertKernels& plain = qyx::dsp::PlainConvertKernels();
    for (const VectorKernels& vector : Available()) {
        for (int len : Lengths(static_cast<int>(in.size()))) {
            for (int mode = 0; mode < qyx::dsp::kRoundModes; ++mode) {
                for (float scale : {32768.0f, 8388608.0f, 2147483648.0f, 1.0f, 0.25f}) {
                    SCOPED_TRACE(testing::Message()
                                 << vector.name << " len " << len << " mode " << mode << " scale " << scale);
                    ASSERT_TRUE(
                        SameAsPlain(plain.to16[mode], vector.kernels->to16[mode], in.data(), len, scale, 1, 0x5A5A));
                    ASSERT_TRUE(SameAsPlain(plain.to32[mode], vector.kernels->to32[mode], in.data(), len, scale, 1,
                                            0x5A5A5A5A));
                }
            }
            for (float scale : {8388608.0f, 2147483648.0f, 1.0f}) {
                SCOPED_TRACE(testing::Message() << vector.name << " 24-bit len " << len << " scale " << scale);
                ASSERT_TRUE(SameAsPlain(plain.to24, vector.kernels->to24, in.data(), len, scale, 3, 0xA5));
            }
        }
    }
}

TEST(ConvertKernelsTest, PackedSamplesInRangeRoundAsThePlainKernelsRoundThem)
{
    // Steps whose samples all lie inside the 24-bit range skip the clamps: whole blocks of
    // rounding ties there, then each edge of the range once in such a block at a lane that moves,
    // so a step that holds it must still clamp it (or, for the last two, give it as it is).
    constexpr float kFullScale = 8388608.0f;
    const float edges[] = {8388607.5f,  8388608.0f,  1e9f,  kInf,        kNaN,
                           -8388608.5f, -8388609.0f, -kInf, -8388608.0f, 8388607.0f};
    constexpr int kTies = 1024;
    constexpr int kBlock = 160;
    std::vector<float> in;
    for (int i = 0; i < kTies; ++i) {
        const int32_t k = static_cast<int32_t>((static_cast<uint32_t>(i) * 2654435761u) >> 8) - (1 << 23);
        in.push_back((static_cast<float>(k) + (k < (1 << 23) - 1 ? 0.5f : 0.0f)) / kFullScale);
    }
    int lane = 0;
    for (float edge : edges) {
        for (int i = 0; i < kBlock; ++i) {
            const float tie = static_cast<float>(2 * (i % 7) - 7) + 0.5f;
            in.push_back(i == lane ? edge / kFullScale : tie / kFullScale);
        }
        lane = (lane + 37) % kBlock;
    }
    const ConvertKernels& plain = qyx::dsp::PlainConvertKernels();
    for (const VectorKernels& vector : Available()) {
        for (int len : {64, 128, 192, kTies, static_cast<int>(in.size())}) {
            SCOPED_TRACE(testing::Message() << vector.name << " len " << len);
            ASSERT_TRUE(SameAsPlain(plain.to24, vector.kernels->to24, in.data(), len, kFullScale, 3, 0xA5));
        }
    }
}

TEST(ConvertKernelsTest, IntegerToFloatKernelsMatchThePlainOnes)
{
    // Full scale, zero, one step either side in every lane position, then a pseudo-random spread.
    const int count = 1037;
    std::vector<Ipp16s> in16(count);
    std::vector<Ipp32s> in32(count);
    std::vector<Ipp8u> in24(3 * count);
    const int32_t edges[] = {0, 1, -1, (1 << 23) - 1, -(1 << 23), INT32_MAX, INT32_MIN, 32767, -32768};
    uint32_t state = 7;
    for (int i = 0; i < count; ++i) {
        state = state * 1664525u + 1013904223u;
        const int32_t v = i < 9 * 16 ? edges[i % 9] : static_cast<int32_t>(state);
        in16[i] = static_cast<Ipp16s>(i < 9 * 16 && (v > 32767 || v < -32768) ? (v < 0 ? -32768 : 32767) : v);
        in32[i] = v;
        in24[3 * i] = static_cast<Ipp8u>(v);
        in24[3 * i + 1] = static_cast<Ipp8u>(v >> 8);
        in24[3 * i + 2] = static_cast<Ipp8u>(v >> 16);
    }
    const ConvertKernels& plain = qyx::dsp::PlainConvertKernels();
    for (const VectorKernels& vector : Available()) {
        for (int len : Lengths(count)) {
            // 2^-126, the smallest scale: too small to take the 256 of an unpacked 24-bit dword.
            for (float scale : {1.0f / 32768, 1.0f / 8388608, 1.0f / 2147483648.0f, 1.0f, 0x1p-126f}) {
                SCOPED_TRACE(testing::Message() << vector.name << " len " << len << " scale " << scale);
                ASSERT_TRUE(SameAsPlain(plain.from16, vector.kernels->from16, in16.data(), len, scale, 1, 7.0f))
                    << "16-bit";
                ASSERT_TRUE(SameAsPlain(plain.from24, vector.kernels->from24, in24.data(), len, scale, 1, 7.0f))
                    << "24-bit";
                ASSERT_TRUE(SameAsPlain(plain.from32, vector.kernels->from32, in32.data(), len, scale, 1, 7.0f))
                    << "32-bit";
            }
        }
    }
}

TEST(ConvertKernelsTest, FourByteConversionsGiveTheSameBytesInEitherDirection)
{
    // The 4-byte conversions run forward or from the end by where the destination lies modulo
    // 4 KB: place it just ahead of the source, just behind, level and half a page off.
    const std::vector<float> edges = EdgeFloats();
    constexpr int kCount = 1037;
    constexpr size_t kDestinationBase = 32768;
    std::vector<unsigned char> arena(2 * kDestinationBase);
    auto* floats = reinterpret_cast<float*>(arena.data());
    auto* ints = reinterpret_cast<Ipp32s*>(arena.data());
    const ConvertKernels& plain = qyx::dsp::PlainConvertKernels();
    for (const VectorKernels& vector : Available()) {
        for (size_t shift : {size_t{16}, size_t{4096 - 16}, size_t{0}, size_t{2048}, size_t{64}}) {
            SCOPED_TRACE(testing::Message() << vector.name << " destination " << shift << " bytes on");
            unsigned char* destination = arena.data() + kDestinationBase + shift;
            for (int mode = 0; mode < qyx::dsp::kRoundModes; ++mode) {
                for (int i = 0; i < kCount; ++i) {
                    floats[i] = edges[i % edges.size()];
                }
                std::vector<Ipp32s> want(kCount);
                plain.to32[mode](floats, want.data(), kCount, 2147483648.0f);
                auto* got = reinterpret_cast<Ipp32s*>(destination);
                vector.kernels->to32[mode](floats, got, kCount, 2147483648.0f);
                ASSERT_EQ(0, std::memcmp(want.data(), got, sizeof(Ipp32s) * kCount)) << "mode " << mode;
            }
            for (int i = 0; i < kCount; ++i) {
                ints[i] = static_cast<Ipp32s>(0x9E3779B9u * static_cast<uint32_t>(i + 1));
            }
            std::vector<float> want(kCount);
            plain.from32(ints, want.data(), kCount, 1.0f / 2147483648.0f);
            auto* got = reinterpret_cast<float*>(destination);
            vector.kernels->from32(ints, got, kCount, 1.0f / 2147483648.0f);
            ASSERT_EQ(0, std::memcmp(want.data(), got, sizeof(float) * kCount));
        }
    }
}

// A page whose next page is inaccessible: a block placed to end at the boundary faults on any
// load or store past its end.
class GuardedPage {
public:
    GuardedPage()
        : m_Size(static_cast<size_t>(sysconf(_SC_PAGESIZE))),
          m_Base(static_cast<unsigned char*>(
              mmap(nullptr, 2 * m_Size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0)))
    {
        if (m_Base != MAP_FAILED) {
            mprotect(m_Base + m_Size, m_Size, PROT_NONE);
        }
    }
    ~GuardedPage()
    {
        if (m_Base != MAP_FAILED) {
            munmap(m_Base, 2 * m_Size);
        }
    }
    GuardedPage(const GuardedPage&) = delete;
    GuardedPage& operator=(const GuardedPage&) = delete;

    bool Ready() const { return m_Base != MAP_FAILED; }
    size_t Size() const { return m_Size; }
    // A block of bytes ending at the guard.
    template <typename T>
    T* BlockOf(size_t bytes) const
    {
        return reinterpret_cast<T*>(m_Base + m_Size - bytes);
    }

private:
    size_t m_Size;
    unsigned char* m_Base;
};

TEST(ConvertKernelsTest, KernelsTouchNothingPastTheBlock)
{
    // Source blocks end at an inaccessible page, then destination blocks do: a wide load or store
    // that reaches past the block's last sample faults.
    GuardedPage source, destination;
    ASSERT_TRUE(source.Ready() && destination.Ready());
    const int most = static_cast<int>(source.Size() / 4);
    std::vector<int> lengths = Lengths(most);
    for (int len : {most / 3 * 3 - 1, static_cast<int>(source.Size() / 3)}) {
        lengths.push_back(len);
    }
    const std::vector<float> edges = EdgeFloats();
    for (const VectorKernels& vector : Available()) {
        for (int len : lengths) {
            SCOPED_TRACE(testing::Message() << vector.name << " len " << len);
            const size_t n = static_cast<size_t>(len);
            std::vector<float> floats(n);
            for (size_t i = 0; i < n; ++i) {
                floats[i] = edges[i % edges.size()];
            }
            auto* packed = source.BlockOf<Ipp8u>(3 * n);
            std::memset(packed, 0x5A, 3 * n);
            std::vector<float> out(n);
            vector.kernels->from24(packed, out.data(), len, 1.0f / 8388608);
            vector.kernels->to24(floats.data(), destination.BlockOf<Ipp8u>(3 * n), len, 8388608.0f);
            if (4 * n <= source.Size()) {
                auto* ints = source.BlockOf<Ipp32s>(4 * n);
                std::memset(ints, 0x5A, 4 * n);
                vector.kernels->from32(ints, out.data(), len, 1.0f / 2147483648.0f);
                vector.kernels->from16(source.BlockOf<Ipp16s>(2 * n), out.data(), len, 1.0f / 32768);
                std::memcpy(source.BlockOf<float>(4 * n), floats.data(), 4 * n);
                for (int mode = 0; mode < qyx::dsp::kRoundModes; ++mode) {
                    vector.kernels->to16[mode](source.BlockOf<float>(4 * n), destination.BlockOf<Ipp16s>(2 * n), len,
                                               32768.0f);
                    vector.kernels->to32[mode](source.BlockOf<float>(4 * n), destination.BlockOf<Ipp32s>(4 * n), len,
                                               2147483648.0f);
                }
            }
        }
    }
}

TEST(ConvertKernelsTest, TheConversionsUseTheWidestKernelsTheProcessorRuns)
{
    const ConvertKernels* widest =
        qyx::dsp::Avx512ConvertKernels() != nullptr ? qyx::dsp::Avx512ConvertKernels() : qyx::dsp::Avx2ConvertKernels();
    const ConvertKernels* want = widest != nullptr ? widest : &qyx::dsp::PlainConvertKernels();
    EXPECT_EQ(want, &qyx::dsp::ActiveConvertKernels());
}

}  // namespace
