/*
 * Tests AllocCapFile and CopyCaptureFile through the COM object that applications create, using
 * small AVI files put together from bytes. Chunk, List and Frames build the RIFF structure, and
 * the fixture gives each test a builder and a directory of its own. The main property is that a
 * copy holds exactly the AVI data of its source, without the unused rest of a preallocated file.
 * The last test damages the sample file in thousands of ways and accepts two outcomes: a clean
 * copy, or an error code with no file left behind.
 */
#include "dshow/Registration.h"
#include "dshow/core/DShow.h"

#include "com/ComObject.h"
#include "com/OleAuto.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// A RIFF chunk with its body; lists put their form type first.
Bytes Chunk(const char (&id)[5], const Bytes& body)
{
    // The array of five includes the terminating zero, so just four characters are copied.
    Bytes out(id, id + 4);
    std::uint32_t size = static_cast<std::uint32_t>(body.size());
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<std::uint8_t>(size >> (8 * i)));
    out.insert(out.end(), body.begin(), body.end());
    // RIFF chunks start at even offsets, and the pad byte is not part of the size field. A body of
    // 301 bytes stores 301 but takes up 8 + 301 + 1 = 310.
    if (size & 1)
        out.push_back(0);
    return out;
}

Bytes List(const char (&id)[5], const char (&form)[5], std::initializer_list<Bytes> children)
{
    // The form type belongs to the body, so its four bytes count in the list's size.
    Bytes body(form, form + 4);
    for (const Bytes& child : children)
        body.insert(body.end(), child.begin(), child.end());
    return Chunk(id, body);
}

Bytes Frames(int count, std::size_t size, std::uint8_t seed)
{
    Bytes all;
    for (int i = 0; i < count; ++i) {
        // Sizes alternate between size and size + 1, so both padded and unpadded chunks occur, and
        // the fill byte changes with each frame. With 301, the two kinds are 301 and 302 bytes
        // long and both take up 310.
        Bytes frame(size + static_cast<std::size_t>(i % 2), static_cast<std::uint8_t>(seed + i));
        Bytes chunk = Chunk("00dc", frame);
        all.insert(all.end(), chunk.begin(), chunk.end());
    }
    return all;
}

// A small AVI: header list, movi list and index, then one OpenDML extension.
Bytes SampleAvi()
{
    Bytes movi = Frames(6, 301, 1);
    Bytes avi = List("RIFF", "AVI ",
                     {List("LIST", "hdrl",
                           {Chunk("avih", Bytes(56, 0)),
                            List("LIST", "strl", {Chunk("strh", Bytes(56, 0)), Chunk("strf", Bytes(40, 0))})}),
                      Chunk("JUNK", Bytes(17, 0)), List("LIST", "movi", {movi}), Chunk("idx1", Bytes(6 * 16, 0))});
    // Filled with 9 to 12, while the first list uses 1 to 6, so no two frames have the same
    // content and a misplaced one would show.
    Bytes extension = List("RIFF", "AVIX", {List("LIST", "movi", {Frames(4, 257, 9)})});
    avi.insert(avi.end(), extension.begin(), extension.end());
    return avi;
}

struct CaptureFiles : testing::Test {
    void SetUp() override
    {
        // The class has to be registered before CoCreateInstance can find it.
        dshow::RegisterClasses();
        ASSERT_EQ(CoCreateInstance(CLSID_CaptureGraphBuilder2, nullptr, CLSCTX_INPROC_SERVER,
                                   IID_ICaptureGraphBuilder2, builder.PutVoid()),
                  S_OK);
        // The process id and test name keep tests that run at the same time out of each other's
        // files.
        dir = fs::temp_directory_path() /
              ("capture-files-" + std::to_string(::getpid()) + "-" +
               testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir);
    }
    void TearDown() override
    {
        std::error_code ignored;
        // Gives back the write permission that the read-only test took away. The error goes to a
        // variable, as most tests have no such file and teardown must not throw.
        fs::permissions(dir / "readonly.avi", fs::perms::owner_write, fs::perm_options::add, ignored);
        fs::remove_all(dir, ignored);
    }
    std::u16string Path(const std::string& name) const { return Utf8ToUtf16((dir / name).string()); }
    static void Write(const fs::path& path, const Bytes& bytes, std::ios::openmode mode = std::ios::trunc)
    {
        // With in and out together and no trunc, an existing file keeps its length and only its
        // first bytes are replaced; that mode can't create a file, hence the second open.
        std::ofstream out(path, std::ios::binary | std::ios::in | std::ios::out | mode);
        if (!out) // a new file
            out.open(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    static Bytes Read(const fs::path& path)
    {
        std::ifstream in(path, std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(in), {});
    }
    HRESULT Copy(const std::u16string& from, const std::u16string& to, IAMCopyCaptureFileProgress* progress = nullptr)
    {
        return builder->CopyCaptureFile(const_cast<LPOLESTR>(from.c_str()), const_cast<LPOLESTR>(to.c_str()), TRUE,
                                        progress);
    }

    ComPtr<ICaptureGraphBuilder2> builder;
    fs::path dir;
};

class ProgressRecorder : public ComObject<IAMCopyCaptureFileProgress> {
public:
    HRESULT Progress(int percent) override
    {
        seen.push_back(percent);
        return percent >= cancelAt ? E_ABORT : S_OK;
    }
    std::vector<int> seen;
    // Above 100, so by default no progress value cancels the copy.
    int cancelAt = 1000;
};

// The builder itself refuses a file its owner made read-only (the engine, run as root,
// would write it); the rules of allocating are tested on the engine, in avi/CaptureFileTest.
TEST_F(CaptureFiles, AllocCapFileRefusesAReadOnlyFile)
{
    const fs::path file = dir / "readonly.avi";
    Write(file, Bytes(100, 7));
    fs::permissions(file, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    EXPECT_TRUE(FAILED(builder->AllocCapFile(Path("readonly.avi").c_str(), 1 << 20)));
    // The unchanged size shows that the file was not extended before the call failed.
    EXPECT_EQ(fs::file_size(file), 100u);
}

TEST_F(CaptureFiles, CopyCaptureFileCopiesExactlyTheAviDataOfAPreallocatedFile)
{
    const Bytes avi = SampleAvi();
    ASSERT_EQ(builder->AllocCapFile(Path("capture.avi").c_str(), 1 << 20), S_OK);
    // The empty mode overwrites the start and leaves the file at 1 MiB, as a capture into a
    // preallocated file does. The default would cut it to the AVI's length, and the copy would
    // have nothing to leave out.
    Write(dir / "capture.avi", avi, std::ios::openmode{});
    ASSERT_EQ(fs::file_size(dir / "capture.avi"), 1u << 20);

    auto progress = MakeComObject<ProgressRecorder>();
    ASSERT_EQ(Copy(Path("capture.avi"), Path("saved.avi"), progress.Get()), S_OK);
    EXPECT_EQ(Read(dir / "saved.avi"), avi);
    ASSERT_FALSE(progress->seen.empty());
    EXPECT_EQ(progress->seen.front(), 0);
    EXPECT_EQ(progress->seen.back(), 100);
    // Equal neighbours are allowed: a percentage may be reported twice but must not go back.
    EXPECT_TRUE(std::is_sorted(progress->seen.begin(), progress->seen.end()));
}

// The progress interface's E_ABORT cancels, and the engine's refusals come back as they
// are (the copy's rules themselves are tested on the engine, in avi/CaptureFileTest).
TEST_F(CaptureFiles, CopyCaptureFileCanBeCancelledFromTheProgressCallbackAndReportsRefusals)
{
    Write(dir / "capture.avi", SampleAvi());
    auto progress = MakeComObject<ProgressRecorder>();
    // The first report already answers E_ABORT. Cancelling gives S_FALSE, which is a success code,
    // so FAILED alone would not notice it.
    progress->cancelAt = 0;
    EXPECT_EQ(Copy(Path("capture.avi"), Path("saved.avi"), progress.Get()), S_FALSE);
    EXPECT_FALSE(fs::exists(dir / "saved.avi"));
    EXPECT_EQ(Copy(Path("missing.avi"), Path("saved.avi")), E_INVALIDARG);
}

// Thousands of damaged capture files: each copy either fails with an error code and leaves
// no file, or copies a prefix of the source that is a complete AVI by the same measure.
TEST_F(CaptureFiles, DamagedSourcesGiveErrorCodesNeverACrash)
{
    const Bytes avi = SampleAvi();
    Bytes preallocated = avi;
    // Adds zeros behind the AVI that a correct copy must leave out.
    preallocated.resize(avi.size() + 4096, 0);
    // The fixed seed makes a failing round repeatable with the same standard library.
    std::mt19937 random(20261215);
    int copied = 0, refused = 0;

    for (int round = 0; round < 3000; ++round) {
        Bytes source = preallocated;
        switch (round % 3) {
        case 0: // truncated
            // Both ends are included, so the source may be empty or not damaged at all.
            source.resize(std::uniform_int_distribution<std::size_t>(0, preallocated.size())(random));
            break;
        case 1: // bytes overwritten, often in the chunk headers near the start
            for (int n = std::uniform_int_distribution<int>(1, 6)(random); n > 0; --n) {
                std::size_t limit = random() % 2 ? 64 : source.size() - 1;
                source[std::uniform_int_distribution<std::size_t>(0, limit)(random)] =
                    static_cast<std::uint8_t>(random());
            }
            break;
        case 2: { // a size field set to an extreme
            // Any offset in the AVI can be hit, not just a real size field; the last one, size -
            // 4, still leaves room for the four bytes.
            std::size_t at = std::uniform_int_distribution<std::size_t>(0, avi.size() - 4)(random);
            std::uint32_t value = random() % 2 ? 0xFFFFFFFFu : static_cast<std::uint32_t>(random() % 64);
            std::memcpy(source.data() + at, &value, 4);
            break;
        }
        }
        Write(dir / "damaged.avi", source);
        // Removes the copy of the round before, which would otherwise look like a file left by a
        // failed one.
        fs::remove(dir / "copy.avi");
        HRESULT hr = Copy(Path("damaged.avi"), Path("copy.avi"));
        if (hr == S_OK) {
            ++copied;
            Bytes copy = Read(dir / "copy.avi");
            ASSERT_LE(copy.size(), source.size());
            ASSERT_TRUE(std::equal(copy.begin(), copy.end(), source.begin())) << "round " << round;
            ASSERT_EQ(Copy(Path("copy.avi"), Path("again.avi")), S_OK) << "round " << round;
            ASSERT_EQ(Read(dir / "again.avi"), copy) << "round " << round;
        } else {
            ++refused;
            // Anything that is neither S_OK nor an error, such as S_FALSE, fails here.
            ASSERT_TRUE(FAILED(hr)) << "round " << round << " " << std::hex << hr;
            ASSERT_FALSE(fs::exists(dir / "copy.avi")) << "round " << round;
        }
        // The four extension frames take 266 bytes each with header and padding, 1064 in all, and
        // the extension's own headers take 24. Subtracting 40 instead of 24 puts the limit 16
        // bytes before the end of the first RIFF.
        if (round % 3 == 0 && source.size() < avi.size() - 4 * (257 + 9) - 40) {
            ASSERT_TRUE(FAILED(hr)) << "a file cut inside its first RIFF is no AVI, round " << round;
        }
    }
    // Both outcomes must occur often; otherwise the checks in one branch would have tested next to
    // nothing.
    EXPECT_GT(copied, 100);
    EXPECT_GT(refused, 100);
}

} // namespace
