// Packages from strangers: damaged archives, entries that cannot be read or
// that lie about their size, content in other encodings, entity expansion,
// names that try to leave the output directory, and documents built to
// exhaust the converter. Every run ends with its console line and the
// promised status, and main.tex, when written, is whole.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zip.h>

#include <array>
#include <cstdlib>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>

#include "support/flat.h"
#include "support/package.h"

namespace skelvor::test {
namespace {

namespace fs = std::filesystem;

// Seconds of processor time a run may take before it counts as hung; a
// normal run of the largest document here takes a small part of it, even
// with the sanitizers.
constexpr rlim_t kCpuSeconds = 150;
// Memory a run may take: far more than any document here needs, far less
// than a claimed size of gigabytes would. AddressSanitizer reserves
// terabytes of address space for itself, so its builds limit the size of
// one allocation instead.
constexpr rlim_t kAddressSpace = rlim_t{2} << 30;
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

// run_skelvor with limits on processor time and memory, so that a run that
// never ends or that grows without bound fails the test instead of
// outliving it or taking the machine.
RunResult run_guarded(const std::string& odt, const std::string& out_dir) {
    TempDir capture;
    std::string in = "in=" + odt;
    std::string out = "out=" + out_dir;
    const char* options = std::getenv("ASAN_OPTIONS");
    std::string sanitizer = std::string(options != nullptr ? options : "") +
                            ":max_allocation_size_mb=" + std::to_string(kAddressSpace >> 20);
    std::fflush(nullptr);  // nothing buffered here is written twice
    pid_t pid = ::fork();
    if (pid == 0) {
        rlimit cpu{kCpuSeconds, kCpuSeconds};
        rlimit core{0, 0};
        ::setrlimit(RLIMIT_CPU, &cpu);
        ::setrlimit(RLIMIT_CORE, &core);
        if (kSanitized) {
            ::setenv("ASAN_OPTIONS", sanitizer.c_str(), 1);
        } else {
            rlimit memory{kAddressSpace, kAddressSpace};
            ::setrlimit(RLIMIT_AS, &memory);
        }
        if (std::freopen((capture / "out").c_str(), "w", stdout) == nullptr ||
            std::freopen((capture / "err").c_str(), "w", stderr) == nullptr) {
            ::_exit(127);
        }
        ::execl(SKELVOR_BIN, SKELVOR_BIN, in.c_str(), out.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    int raw = 0;
    ::waitpid(pid, &raw, 0);
    RunResult r;
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
    r.out = read_file(capture / "out");
    r.err = read_file(capture / "err");
    r.tex = read_file(out_dir + "/main.tex");
    return r;
}

bool whole(const std::string& tex) { return tex.ends_with("\\end{document}\n"); }

void write_file(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// What a run must end with.
struct Expect {
    int status;
    std::string err;  // standard error, word for word
};

// Runs `odt` and checks the status, the problem lines and that main.tex is
// written whole exactly when the content was parsed.
RunResult expect_run(const std::string& odt, const std::string& out, const Expect& e, const std::string& label) {
    RunResult r = run_guarded(odt, out);
    EXPECT_EQ(r.status, e.status) << label;
    EXPECT_EQ(r.err, e.err) << label;
    if (e.status == 0) {
        EXPECT_NE(r.out.find("  >> Done\n"), std::string::npos) << label;
        EXPECT_TRUE(whole(r.tex)) << label;
    } else {
        EXPECT_EQ(r.out.find("  >> Done\n"), std::string::npos) << label;
        EXPECT_FALSE(fs::exists(out + "/main.tex")) << label;
    }
    return r;
}

// ---- archives built or damaged byte by byte -----------------------------------

std::uint32_t le32(const std::string& b, std::size_t at) {
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(b[at + i]);
    return v;
}

std::uint16_t le16(const std::string& b, std::size_t at) {
    return static_cast<std::uint16_t>(static_cast<unsigned char>(b[at]) | static_cast<unsigned char>(b[at + 1]) << 8);
}

void put32(std::string& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<char>(v >> (8 * i));
}

void append16(std::string& b, std::uint16_t v) { b.append({static_cast<char>(v), static_cast<char>(v >> 8)}); }
void append32(std::string& b, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<char>(v >> (8 * i)));
}

// Offset of the central directory record of `name` in the archive `zip`.
std::size_t central_record(const std::string& zip, const std::string& name) {
    for (std::size_t at = zip.find("PK\1\2"); at != std::string::npos; at = zip.find("PK\1\2", at + 4)) {
        if (zip.compare(at + 46, le16(zip, at + 28), name) == 0) return at;
    }
    ADD_FAILURE() << "no central record for " << name;
    return 0;
}

// The archive at `path` with the size its central directory gives `name`
// replaced by `size`; local headers and data stay as they are.
void declare_size(const std::string& path, const std::string& name, std::uint32_t size) {
    std::string zip = read_file(path);
    put32(zip, central_record(zip, name) + 24, size);
    write_file(path, zip);
}

// Flips the bytes in the middle of the compressed data of `name`.
void damage_data(const std::string& path, const std::string& name) {
    std::string zip = read_file(path);
    std::size_t record = central_record(zip, name);
    std::size_t local = le32(zip, record + 42);
    std::size_t data = local + 30 + le16(zip, local + 26) + le16(zip, local + 28);
    std::size_t length = le32(zip, record + 20);
    for (std::size_t i = data + length / 4; i < data + 3 * length / 4; ++i) zip[i] = static_cast<char>(~zip[i]);
    write_file(path, zip);
}

// A package like write_package writes, with the named entries encrypted
// and every entry stored or deflated as `method` says.
void write_package_with(const std::string& path, const Entries& entries, const std::set<std::string>& encrypted,
                        zip_int32_t method = ZIP_CM_DEFLATE) {
    int error = 0;
    zip_t* zip = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    ASSERT_NE(zip, nullptr);
    for (const auto& [name, data] : entries) {
        zip_source_t* source = zip_source_buffer(zip, data.data(), data.size(), 0);
        zip_int64_t index = zip_file_add(zip, name.c_str(), source, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8);
        ASSERT_GE(index, 0) << name;
        ASSERT_EQ(zip_set_file_compression(zip, static_cast<zip_uint64_t>(index), method, 0), 0);
        if (encrypted.contains(name)) {
            ASSERT_EQ(zip_file_set_encryption(zip, static_cast<zip_uint64_t>(index), ZIP_EM_AES_256, "secret"), 0)
                << zip_strerror(zip);
        }
    }
    ASSERT_EQ(zip_close(zip), 0) << zip_strerror(zip);
}

// Writes the bits of a deflate stream, first bit lowest.
class BitWriter {
public:
    void bits(std::uint32_t value, int count) {  // a number, lowest bit first
        for (int i = 0; i < count; ++i) bit((value >> i) & 1);
    }
    void code(std::uint32_t value, int count) {  // a Huffman code, highest bit first
        for (int i = count - 1; i >= 0; --i) bit((value >> i) & 1);
    }
    void zeros(std::size_t count) {
        while (count > 0 && used_ != 0) {
            bit(0);
            --count;
        }
        bytes_.append(count / 8, '\0');
        for (std::size_t i = 0; i < count % 8; ++i) bit(0);
    }
    std::string done() {
        if (used_ != 0) bytes_.push_back(static_cast<char>(current_));
        return bytes_;
    }

private:
    void bit(std::uint32_t b) {
        current_ |= b << used_;
        if (++used_ == 8) {
            bytes_.push_back(static_cast<char>(current_));
            current_ = 0;
            used_ = 0;
        }
    }
    std::string bytes_;
    std::uint32_t current_ = 0;
    int used_ = 0;
};

// A deflate stream of 1 + 258 * `matches` zero bytes in one block whose codes
// give a match of 258 bytes two bits: a literal zero, then the matches.
std::string deflated_zeros(std::size_t matches) {
    BitWriter w;
    w.bits(1, 1);   // the last block
    w.bits(2, 2);   // with codes of its own
    w.bits(29, 5);  // 286 literal and length codes
    w.bits(0, 5);   // 1 distance code
    w.bits(14, 4);  // 18 code length codes
    // Lengths of the code length codes, in their order 16 17 18 0 8 7 9 6
    // 10 5 11 4 12 3 13 2 14 1: "18" one bit, "1" and "2" two.
    constexpr std::array<int, 18> kLengths{0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 2};
    for (int length : kLengths) w.bits(static_cast<std::uint32_t>(length), 3);
    // The lengths of the 286 literal and length codes and of the distance
    // code, each as its symbol's code: "18" (0) a run of zeros, "1" (10),
    // "2" (11).
    auto zero_run = [&](std::uint32_t n) {
        w.code(0, 1);
        w.bits(n - 11, 7);
    };
    w.code(3, 2);   // literal 0: 2 bits
    zero_run(138);  // literals 1 to 138: none
    zero_run(117);  // literals 139 to 255: none
    w.code(3, 2);   // 256, the end: 2 bits
    zero_run(28);   // lengths 257 to 284: none
    w.code(2, 2);   // 285, a match of 258 bytes: 1 bit
    w.code(2, 2);   // distance 1: 1 bit
    // The data in those codes: 285 is 0, literal 0 is 10, the end 11 and the
    // distance 0.
    w.code(2, 2);          // one zero byte
    w.zeros(2 * matches);  // each match: 258 bytes from 1 byte back
    w.code(3, 2);          // the end
    return w.done();
}

// CRC-32 of `count` zero bytes: the effect of one zero byte on the register
// is linear, so its matrix is raised to the count.
std::uint32_t crc_of_zeros(std::uint64_t count) {
    using Matrix = std::array<std::uint32_t, 32>;  // column i: the image of bit i
    auto apply = [](const Matrix& m, std::uint32_t v) {
        std::uint32_t r = 0;
        for (int i = 0; v != 0; ++i, v >>= 1) {
            if (v & 1) r ^= m[i];
        }
        return r;
    };
    auto multiply = [&](const Matrix& a, const Matrix& b) {
        Matrix r{};
        for (int i = 0; i < 32; ++i) r[i] = apply(a, b[i]);
        return r;
    };
    Matrix bit{};  // one zero bit
    bit[0] = 0xEDB88320u;
    for (int i = 1; i < 32; ++i) bit[i] = 1u << (i - 1);
    Matrix power = bit;
    for (int i = 0; i < 3; ++i) power = multiply(power, power);  // one zero byte
    std::uint32_t crc = 0xFFFFFFFFu;
    for (; count != 0; count >>= 1, power = multiply(power, power)) {
        if (count & 1) crc = apply(power, crc);
    }
    return ~crc;
}

// An archive of one deflated entry, written field by field.
std::string one_entry_zip(const std::string& name, const std::string& data, std::uint32_t crc, std::uint32_t size) {
    auto header = [&](bool central) {
        std::string h = central ? "PK\1\2" : "PK\3\4";
        if (central) append16(h, 20);  // made by
        append16(h, 20);               // needed to extract
        append16(h, 0);                // flags
        append16(h, 8);                // deflated
        append32(h, 0);                // time and date
        append32(h, crc);
        append32(h, static_cast<std::uint32_t>(data.size()));
        append32(h, size);
        append16(h, static_cast<std::uint16_t>(name.size()));
        append16(h, 0);  // extra field
        if (central) {
            append16(h, 0);  // comment
            append16(h, 0);  // disk
            append16(h, 0);  // internal attributes
            append32(h, 0);  // external attributes
            append32(h, 0);  // offset of the local header
        }
        return h + name;
    };
    std::string zip = header(false) + data;
    std::uint32_t directory = static_cast<std::uint32_t>(zip.size());
    std::string central = header(true);
    zip += central + "PK\5\6";
    append32(zip, 0);  // disks
    append16(zip, 1);
    append16(zip, 1);
    append32(zip, static_cast<std::uint32_t>(central.size()));
    append32(zip, directory);
    append16(zip, 0);
    return zip;
}

// ---- the archive ----------------------------------------------------------------

TEST(Hostile, ArchivesThatCannotBeOpenedStopBeforeTheParse) {
    TempDir dir;
    write_odt(dir / "good.odt", content_xml("<text:p>x</text:p>"), {{"Pictures/p.png", tiny_png()}});
    const std::string good = read_file(dir / "good.odt");
    fs::create_directory(dir / "folder.odt");
    struct Case {
        std::string label;
        std::string bytes;  // the file given as input
        std::string err;
    };
    // The second line says what the file is.
    const std::string reads = ": Skelvor reads .odt, .ott and .docx packages and .fodt and Flat OPC files\n";
    const std::string not_zip = "  !! Unable to open ODT file: Not a zip archive\n";
    const std::string cut = "  !! The file is a damaged or cut ZIP archive" + reads;
    const Case cases[] = {
        {"text", "This is not an archive at all.\n", not_zip + "  !! The file is plain text" + reads},
        {"first half", good.substr(0, good.size() / 2), not_zip + cut},
        {"end record cut", good.substr(0, good.size() - 10), not_zip + cut},
        {"directory cut", good.substr(0, good.find("PK\1\2") + 20) + good.substr(good.find("PK\5\6")),
         "  !! Unable to open ODT file: Zip archive inconsistent\n" + cut},
        {"empty", "", not_zip + "  !! The file is an empty file" + reads},
        {"directory", "",
         "  !! Unable to open ODT file: Operation not supported\n  !! The path is a directory" + reads},
    };
    for (const Case& c : cases) {
        std::string odt = dir / "folder.odt";
        if (c.label != "directory") {
            odt = dir / "bad.odt";
            write_file(odt, c.bytes);
        }
        std::string out = dir / ("o-" + std::to_string(&c - cases));
        RunResult r = expect_run(odt, out, {255, c.err}, c.label);
        // The package is opened first: no directory is made for it.
        EXPECT_EQ(r.out.find("  >> Output Directory OK\n"), std::string::npos) << c.label;
        EXPECT_EQ(r.out.find("  >> Document file OK\n"), std::string::npos) << c.label;
        EXPECT_FALSE(fs::exists(out)) << c.label;
    }
}

TEST(Hostile, ContentThatCannotBeReadWhole) {
    TempDir dir;
    const std::string content = content_xml("<text:p>" + std::string(4000, 'w') + "</text:p>");
    const std::string real = std::to_string(content.size());
    struct Case {
        std::string label;
        std::function<void(const std::string&)> make;
        Expect expect;
    };
    const Case cases[] = {
        {"encrypted",
         [&](const std::string& p) {
             write_package_with(p, {{"content.xml", content}}, {"content.xml"});
         },
         {255, "  !! Unable to open content.xml: No password provided\n"}},
        {"damaged data",
         [&](const std::string& p) {
             write_odt(p, content);
             damage_data(p, "content.xml");
         },
         {255, "  !! Content fragmented\n"}},
        {"declared larger, deflated",
         [&](const std::string& p) {
             write_odt(p, content);
             declare_size(p, "content.xml", static_cast<std::uint32_t>(content.size() + 1));
         },
         {255, "  !! Content fragmented\n"}},
        {"declared larger, stored",
         [&](const std::string& p) {
             write_package_with(p, {{"content.xml", content}, {"styles.xml", "<s/>"}}, {}, ZIP_CM_STORE);
             declare_size(p, "content.xml", static_cast<std::uint32_t>(content.size() + 100));
         },
         {255, "  !! Content fragmented\n"}},
        {"declared all but the limit",
         [&](const std::string& p) {
             write_odt(p, content);
             declare_size(p, "content.xml", 0x7FFFFFFF);
         },
         {255, "  !! Content fragmented\n"}},
        {"declared past the limit",
         [&](const std::string& p) {
             write_odt(p, content);
             declare_size(p, "content.xml", 0x80000000u);
         },
         {255, "  !! Content too large: content.xml exceeds 2147483647 bytes\n"}},
        {"declared smaller",
         [&](const std::string& p) {
             write_odt(p, content);
             declare_size(p, "content.xml", static_cast<std::uint32_t>(content.size() - 100));
         },
         {0, "  !! Parse Failed: 3 no element found\n"}},
    };
    for (const Case& c : cases) {
        std::string odt = dir / "c.odt";
        c.make(odt);
        std::string out = dir / ("o-" + std::to_string(&c - cases));
        expect_run(odt, out, c.expect, c.label);
    }
}

TEST(Hostile, AZipBombIsRefusedByItsSize) {
    TempDir dir;
    // The builder first makes a bomb small enough to inflate here.
    {
        const std::size_t matches = 1000;
        const std::uint64_t size = 1 + 258 * std::uint64_t{matches};
        write_file(dir / "z.zip", one_entry_zip("zeros", deflated_zeros(matches), crc_of_zeros(size),
                                                static_cast<std::uint32_t>(size)));
        int error = 0;
        zip_t* zip = zip_open((dir / "z.zip").c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &error);
        ASSERT_NE(zip, nullptr) << error;
        zip_file_t* file = zip_fopen(zip, "zeros", 0);
        ASSERT_NE(file, nullptr);
        std::string data(size + 1, 'x');
        // Reading to the end checks the CRC as well.
        EXPECT_EQ(zip_fread(file, data.data(), data.size()), static_cast<zip_int64_t>(size));
        data.resize(size);
        EXPECT_EQ(data, std::string(size, '\0'));
        zip_fclose(file);
        zip_discard(zip);
    }
    // content.xml inflates to 3,225,000,001 zero bytes from about 3 MB.
    const std::size_t matches = 12'500'000;
    const std::uint64_t size = 1 + 258 * std::uint64_t{matches};
    std::string bomb = one_entry_zip("content.xml", deflated_zeros(matches), crc_of_zeros(size),
                                     static_cast<std::uint32_t>(size));
    ASSERT_LT(bomb.size(), 4u << 20);
    write_file(dir / "bomb.odt", bomb);
    expect_run(dir / "bomb.odt", dir / "o", {255, "  !! Content too large: content.xml exceeds 2147483647 bytes\n"},
               "bomb");
}

// ---- pictures ---------------------------------------------------------------------

TEST(Hostile, PicturesThatCannotBeCopiedAreSkipped) {
    TempDir dir;
    const std::string png = tiny_png() + std::string(3000, 'p');
    struct Case {
        std::string label;
        std::function<void(const std::string&)> make;
        std::string err;
    };
    const std::string content = content_xml("<text:p>x</text:p>");
    const Case cases[] = {
        {"encrypted",
         [&](const std::string& p) {
             write_package_with(p, {{"content.xml", content}, {"Pictures/p.png", png}}, {"Pictures/p.png"});
         },
         "  !! Unable to open Pictures/p.png: No password provided\n  !! Failed\n"},
        {"declared larger",
         [&](const std::string& p) {
             write_odt(p, content, {{"Pictures/p.png", png}});
             declare_size(p, "Pictures/p.png", static_cast<std::uint32_t>(png.size() + 1));
         },
         "  !! Content fragmented\n  !! Failed\n"},
        {"damaged data",
         [&](const std::string& p) {
             write_odt(p, content, {{"Pictures/p.png", png}});
             damage_data(p, "Pictures/p.png");
         },
         "  !! Content fragmented\n  !! Failed\n"},
    };
    for (const Case& c : cases) {
        std::string odt = dir / "p.odt";
        c.make(odt);
        std::string out = dir / ("o-" + std::to_string(&c - cases));
        expect_run(odt, out, {0, c.err}, c.label);
        // Nothing half written is left behind.
        EXPECT_TRUE(fs::is_empty(out + "/img")) << c.label;
    }
}

TEST(Hostile, PictureNamesNeverLeaveTheImageDirectory) {
    TempDir dir;
    const std::string out = dir / "work/o";
    fs::create_directories(dir / "work");
    struct Case {
        std::string entry;
        std::string err;  // the lines of this entry
    };
    const Case cases[] = {
        {"Pictures//tmp/abs.png", "  !! Failed\n"},
        {"Pictures/C:/drive.png", "  !! Failed\n"},
        {"Pictures/c:drive.png", "  !! Failed\n"},
        {"Pictures/../up.png", "  !! Failed\n"},
        {"Pictures/a/../../up.png", "  !! Failed\n"},
        {"Pictures/..", "  !! Failed\n"},
        {"Pictures/..\\up.png", "  !! Failed\n"},
        {"Pictures/a\\..\\..\\up.png", "  !! Failed\n"},
        {"Pictures/\\abs.png", "  !! Failed\n"},
        {"Pictures/", "  !! Unable to open output file: Is a directory\n  !! Failed\n"},
        {"Pictures/.", "  !! Unable to open output file: Is a directory\n  !! Failed\n"},
        {"Pictures/sub/", "  !! Unable to open output file: Is a directory\n  !! Failed\n"},
        {"Pictures/sub/deeper.png", "  !! Unable to open output file: No such file or directory\n  !! Failed\n"},
    };
    Entries entries;
    std::string err;
    for (const Case& c : cases) {
        entries.emplace_back(c.entry, "x");
        err += c.err;
    }
    entries.emplace_back("Pictures/ok.png", "png");
    write_odt(dir / "a.odt", content_xml("<text:p>x</text:p>"), entries);
    expect_run(dir / "a.odt", out, {0, err}, "names");
    std::set<std::string> written;
    for (const auto& e : fs::recursive_directory_iterator(dir / "work")) {
        written.insert(fs::relative(e.path(), dir / "work").string());
    }
    EXPECT_EQ(written, (std::set<std::string>{"o", "o/main.tex", "o/img", "o/img/ok.png"}));
    EXPECT_FALSE(fs::exists("/tmp/abs.png"));
}

// ---- formula objects ------------------------------------------------------------

TEST(Hostile, FormulaObjectsThatPointAstray) {
    TempDir dir;
    const std::string math = "<math xmlns=\"http://www.w3.org/1998/Math/MathML\"><mi>x</mi></math>";
    struct Case {
        std::string href;
        std::string err;
    };
    const Case cases[] = {
        {"./", "  !! Refusing object path /content.xml (./)\n"},
        {".", "  !! Unable to open ./content.xml (.): No such file\n"},
        {"", "  !! Refusing object path /content.xml ()\n"},
        {"./Object 9", "  !! Unable to open Object 9/content.xml (./Object 9): No such file\n"},
        {"../", "  !! Refusing object path ../content.xml (../)\n"},
        {"../Object 1", "  !! Refusing object path ../Object 1/content.xml (../Object 1)\n"},
        {"./Object 1/../..", "  !! Refusing object path Object 1/../../content.xml (./Object 1/../..)\n"},
        {"/Object 1", "  !! Refusing object path /Object 1/content.xml (/Object 1)\n"},
    };
    for (const Case& c : cases) {
        std::string body = "<text:p><draw:frame><draw:object xlink:href=\"" + c.href + "\"/></draw:frame></text:p>";
        write_odt(dir / "f.odt", content_xml(body), {{"Object 1/content.xml", math}});
        std::string out = dir / ("o-" + std::to_string(&c - cases));
        RunResult r = expect_run(dir / "f.odt", out, {0, c.err}, c.href);
        EXPECT_EQ(body_of(r.tex), "\\mbox{}\n") << c.href;
    }
}

TEST(Hostile, FormulaObjectsThatCannotBeReadAreSkipped) {
    TempDir dir;
    const std::string math = "<math xmlns=\"http://www.w3.org/1998/Math/MathML\"><mi>x</mi></math>";
    const std::string content = content_xml(
        "<text:p>a<draw:frame><draw:object xlink:href=\"./Object 1\"/></draw:frame>b</text:p>");
    const std::string entry = "Object 1/content.xml";
    struct Case {
        std::string label;
        std::function<void(const std::string&)> make;
        std::string out;  // the progress line, if any
        std::string err;
    };
    const Case cases[] = {
        {"encrypted",
         [&](const std::string& p) {
             write_package_with(p, {{"content.xml", content}, {entry, math}}, {entry});
         },
         "", "  !! Unable to open Object 1/content.xml (./Object 1): No password provided\n"},
        {"declared larger",
         [&](const std::string& p) {
             write_odt(p, content, {{entry, math}});
             declare_size(p, entry, static_cast<std::uint32_t>(math.size() + 1));
         },
         "  >> Ecountered draw:object Object 1/content.xml of size " + std::to_string(math.size() + 1) + "\n",
         "  !! Content fragmented\n"},
        {"declared four gigabytes",
         [&](const std::string& p) {
             write_odt(p, content, {{entry, math}});
             declare_size(p, entry, 0xFFFFFFFEu);
         },
         "  >> Ecountered draw:object Object 1/content.xml of size 4294967294\n", "  !! Content fragmented\n"},
    };
    for (const Case& c : cases) {
        std::string odt = dir / "f.odt";
        c.make(odt);
        std::string out = dir / ("o-" + std::to_string(&c - cases));
        RunResult r = expect_run(odt, out, {0, c.err}, c.label);
        EXPECT_EQ(body_of(r.tex), "ab\n\n") << c.label;
        if (!c.out.empty()) {
            EXPECT_NE(r.out.find(c.out), std::string::npos) << c.label;
        }
    }
}

// ---- the content document -------------------------------------------------------

TEST(Hostile, ContentThatIsNoDocument) {
    TempDir dir;
    const std::string doc = content_xml("<text:p>Hello</text:p>");
    const std::pair<std::string, std::string> cases[] = {
        {"", "  !! Parse Failed: 3 no element found\n"},
        {"\x89PNG\r\n\x1a\n binary", "  !! Parse Failed: 4 not well-formed (invalid token)\n"},
        {std::string("<office:text>\0</office:text>", 28), "  !! Parse Failed: 4 not well-formed (invalid token)\n"},
        {doc.substr(0, doc.size() - 40), "  !! Parse Failed: 3 no element found\n"},
        {doc + "<more/>", "  !! Parse Failed: 9 junk after document element\n"},
    };
    for (const auto& [content, err] : cases) {
        write_odt(dir / "c.odt", content);
        expect_run(dir / "c.odt", dir / "o", {0, err}, err);
    }
}

// content.xml declaring `encoding`, with "café" in a paragraph.
std::string declaring(const std::string& encoding) {
    std::string doc = content_xml("<text:p>caf\xC3\xA9</text:p>");
    return "<?xml version=\"1.0\" encoding=\"" + encoding + "\"?>" + doc.substr(doc.find("?>") + 2);
}

TEST(Hostile, ContentInUtf16IsRead) {
    TempDir dir;
    std::string utf8 = declaring("UTF-16");
    std::string utf16 = "\xFF\xFE";  // little-endian, with its mark
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(utf8[i]);
        if (c == 0xC3) {
            utf16 += "\xE9";
            utf16 += '\0';
            ++i;
        } else {
            utf16 += static_cast<char>(c);
            utf16 += '\0';
        }
    }
    write_odt(dir / "u.odt", utf16);
    RunResult r = expect_run(dir / "u.odt", dir / "o", {0, ""}, "utf-16");
    EXPECT_EQ(body_of(r.tex), "caf\xC3\xA9\n\n");
}

TEST(Hostile, ContentInTheEncodingItDeclaresIsRead) {
    TempDir dir;
    std::string latin1 = declaring("ISO-8859-1");
    latin1.replace(latin1.find("caf\xC3\xA9"), 5, "caf\xE9");
    write_odt(dir / "l.odt", latin1);
    RunResult r = expect_run(dir / "l.odt", dir / "o", {0, ""}, "iso-8859-1");
    EXPECT_EQ(body_of(r.tex), "caf\xC3\xA9\n\n");
}

TEST(Hostile, AFormulaInTheEncodingItDeclaresIsRead) {
    // The same formula in UTF-8 and in ISO-8859-1 gives the same LaTeX.
    TempDir dir;
    auto formula = [](const std::string& encoding, const std::string& e_acute) {
        return "<?xml version=\"1.0\" encoding=\"" + encoding +
               "\"?><math xmlns=\"http://www.w3.org/1998/Math/MathML\"><mi>x</mi><mtext>caf" + e_acute +
               "</mtext><mi>y</mi></math>";
    };
    const std::string content = content_xml(
        "<text:p><draw:frame><draw:object xlink:href=\"./Object 1\"/></draw:frame></text:p>");
    write_odt(dir / "u.odt", content, {{"Object 1/content.xml", formula("UTF-8", "\xC3\xA9")}});
    write_odt(dir / "l.odt", content, {{"Object 1/content.xml", formula("ISO-8859-1", "\xE9")}});
    RunResult utf8 = expect_run(dir / "u.odt", dir / "o-u", {0, ""}, "utf-8");
    RunResult latin1 = expect_run(dir / "l.odt", dir / "o-l", {0, ""}, "iso-8859-1");
    EXPECT_NE(body_of(utf8.tex).find("caf\xC3\xA9}y"), std::string::npos);
    EXPECT_EQ(body_of(latin1.tex), body_of(utf8.tex));
}

TEST(Hostile, EntitiesNeitherExplodeNorReachOutside) {
    TempDir dir;
    std::string laughs = "<?xml version=\"1.0\"?><!DOCTYPE d [<!ENTITY l0 \"lol\">";
    for (int i = 1; i <= 9; ++i) {
        laughs += "<!ENTITY l" + std::to_string(i) + " \"";
        for (int k = 0; k < 10; ++k) laughs += "&l" + std::to_string(i - 1) + ";";
        laughs += "\">";
    }
    laughs += "]><office:document-content xmlns:office=\"o\" xmlns:text=\"t\"><office:text><text:p>&l9;</text:p>"
              "</office:text></office:document-content>";
    write_file(dir / "secret.txt", "SECRET");
    std::string external = "<?xml version=\"1.0\"?><!DOCTYPE d [<!ENTITY x SYSTEM \"file://" + (dir / "secret.txt") +
                           "\">]><office:document-content xmlns:office=\"o\" xmlns:text=\"t\"><office:text>"
                           "<text:p>a&x;b</text:p></office:text></office:document-content>";
    {
        write_odt(dir / "laughs.odt", laughs);
        RunResult r = expect_run(
            dir / "laughs.odt", dir / "o1",
            {0, "  !! Parse Failed: 43 limit on input amplification factor (from DTD and entities) breached\n"},
            "laughs");
        EXPECT_LT(r.tex.size(), std::size_t{64} << 20);
    }
    {
        write_odt(dir / "external.odt", external);
        RunResult r = expect_run(dir / "external.odt", dir / "o2", {0, ""}, "external");
        EXPECT_EQ(body_of(r.tex), "ab\n\n");
    }
}

// ---- size and depth -----------------------------------------------------------------

std::string repeated(const std::string& s, std::size_t n) {
    std::string out;
    out.reserve(s.size() * n);
    for (std::size_t i = 0; i < n; ++i) out += s;
    return out;
}

constexpr std::size_t kMillion = 1'000'000;

const std::string kBold =
    "<style:style style:name=\"B\" style:family=\"text\"><style:text-properties fo:font-weight=\"bold\"/>"
    "</style:style>";

struct Shape {
    std::string label;
    std::string content;
    std::string err;
    bool flat = false;  // the content is the whole file
};

void PrintTo(const Shape& s, std::ostream* os) { *os << s.label; }

class Huge : public ::testing::TestWithParam<Shape> {};

TEST_P(Huge, DocumentsBuiltToExhaustTheConverterFinish) {
    const Shape& s = GetParam();
    TempDir dir;
    if (s.flat)
        write_file(dir / "h.odt", s.content);
    else
        write_odt(dir / "h.odt", s.content);
    expect_run(dir / "h.odt", dir / "o", {0, s.err}, s.label);
}

std::string label_of(const ::testing::TestParamInfo<Shape>& info) { return info.param.label; }

// content.xml up to the first element of the text, which never ends.
std::string opening() {
    std::string whole = content_xml("", kBold);
    return whole.substr(0, whole.find("</office:text>"));
}

// `depth` elements, each in the one before, around "x"; without `closed`
// the document stops after the "x".
std::string nested(const std::string& open, const std::string& close, std::size_t depth, bool closed = true) {
    std::string body = repeated(open, depth) + "x";
    return closed ? content_xml(body + repeated(close, depth), kBold) : opening() + body;
}

const std::string kNoEnd = "  !! Parse Failed: 3 no element found\n";

INSTANTIATE_TEST_SUITE_P(
    Hostile, Huge,
    ::testing::Values(Shape{"UnknownElementsAMillionDeep", nested("<a>", "</a>", kMillion), ""},
                      Shape{"ParagraphsAMillionDeep", nested("<text:p>", "</text:p>", kMillion), ""},
                      Shape{"PlainSpansAMillionDeepNeverClosed", nested("<text:span>", "", kMillion, false), kNoEnd},
                      Shape{"ListsTenThousandDeep",
                            nested("<text:list><text:list-item>", "</text:list-item></text:list>", 10'000), ""},
                      Shape{"ListsAMillionDeep",
                            nested("<text:list><text:list-item>", "</text:list-item></text:list>", kMillion), ""},
                      Shape{"FramesAMillionDeep",
                            nested("<draw:frame><draw:text-box>", "</draw:text-box></draw:frame>", kMillion), ""},
                      Shape{"AHundredThousandTables",
                            content_xml(repeated("<table:table><table:table-row><table:table-cell><text:p>c</text:p>"
                                                 "</table:table-cell></table:table-row></table:table>",
                                                 100'000)),
                            ""},
                      Shape{"AHundredThousandBoldSpansNeverClosed",
                            opening() + "<text:p>" + repeated("<text:span text:style-name=\"B\">w ", 100'000), kNoEnd},
                      Shape{"HeadingsAMillionDeep", nested("<text:h>", "</text:h>", kMillion), ""},
                      Shape{"BoldSpansAMillionDeep",
                            nested("<text:span text:style-name=\"B\">", "</text:span>", kMillion), ""},
                      Shape{"NotesAMillionDeep",
                            nested("<text:note><text:note-body>", "</text:note-body></text:note>", kMillion), ""},
                      Shape{"TablesAMillionDeep",
                            nested("<table:table><table:table-row><table:table-cell>",
                                   "</table:table-cell></table:table-row></table:table>", kMillion),
                            ""}),
    label_of);

TEST(Hostile, AFormulaNestedAMillionDeepIsTranslated) {
    TempDir dir;
    const std::string math = "<math xmlns=\"http://www.w3.org/1998/Math/MathML\">" +
                             repeated("<mfrac><mrow>", kMillion / 2) + "<mi>x</mi>";  // never closed
    write_odt(dir / "f.odt",
              content_xml("<text:p><draw:frame><draw:object xlink:href=\"./Object 1\"/></draw:frame></text:p>"),
              {{"Object 1/content.xml", math}});
    RunResult r = expect_run(dir / "f.odt", dir / "o", {0, ""}, "formula");
    EXPECT_NE(r.tex.find("\\begin{IEEEeqnarray}{rCl}\n"), std::string::npos);
}

// ---- single-file documents ------------------------------------------------------

// Word's relationships for a Flat OPC file: the main part, and pictures
// by the targets given.
std::string package_rels() {
    return "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"><Relationship "
           "Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
           "officeDocument\" Target=\"word/document.xml\"/></Relationships>";
}

std::string picture_rels(const std::vector<std::string>& targets) {
    std::string rels = "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
    for (std::size_t i = 0; i < targets.size(); ++i) {
        rels += "<Relationship Id=\"rIdP" + std::to_string(i) +
                "\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/image\" Target=\"" +
                targets[i] + "\"/>";
    }
    return rels + "</Relationships>";
}

const std::string kWordDocument =
    "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"><w:body><w:p><w:r>"
    "<w:t>x</w:t></w:r></w:p></w:body></w:document>";

// Every file under `root`, relative to it.
std::set<std::string> files_under(const std::string& root) {
    std::set<std::string> found;
    for (const auto& e : fs::recursive_directory_iterator(root)) found.insert(fs::relative(e.path(), root).string());
    return found;
}

// `text` up to the end of the first `what` in it.
std::string cut_after(const std::string& text, const std::string& what) {
    return text.substr(0, text.find(what) + what.size());
}

TEST(Hostile, FlatFilesFromStrangers) {
    const std::string picture_frame = "<text:p><draw:frame svg:width=\"2cm\"><draw:image><office:binary-data>";
    const std::string picture_end = "</office:binary-data></draw:image></draw:frame></text:p>";
    const std::string png = base64(tiny_png());
    struct Case {
        std::string label;
        std::string bytes;
        int status;
        std::string err;
        std::set<std::string> files;  // under the work folder
    };
    const std::set<std::string> nothing = {"f"};
    const std::set<std::string> no_picture = {"f", "o", "o/main.tex", "o/img"};
    const Case cases[] = {
        {"junk in a picture's base64", flat_odt(picture_frame + png.substr(0, 8) + "*junk*" + picture_end), 0,
         "  !! Picture picture-1 does not decode: a placeholder stands in its place\n", no_picture},
        {"a picture's base64 cut off by the file's end", cut_after(flat_odt(picture_frame + png + picture_end), png), 0,
         "  !! Picture picture-1 does not decode: a placeholder stands in its place\n"
         "  !! Parse Failed: 3 no element found\n",
         no_picture},
        {"a picture that decodes",
         flat_odt(picture_frame + png + picture_end),
         0,
         "",
         {"f", "o", "o/main.tex", "o/img", "o/img/picture-1.png"}},
        {"junk in a part's base64",
         flat_package(xml_part("/_rels/.rels", package_rels()) + xml_part("/word/document.xml", kWordDocument) +
                      xml_part("/word/_rels/document.xml.rels", picture_rels({"media/a.png"})) +
                      binary_part("/word/media/a.png", png + "!")),
         0, "  !! Part word/media/a.png does not decode\n  !! Failed\n", no_picture},
        {"part names that climb out or start elsewhere",
         flat_package(
             xml_part("/_rels/.rels", package_rels()) + xml_part("/word/document.xml", kWordDocument) +
             xml_part("/word/_rels/document.xml.rels",
                      picture_rels({"../../../up.png", "/../abs.png", "media/../../../x.png", "/tmp/abs.png"})) +
             binary_part("/../up.png", png) + binary_part("//abs.png", png) + binary_part("word/media/x.png", png) +
             binary_part("/tmp/abs.png", png)),
         0,
         "  !! Refusing part name /../up.png\n  !! Refusing part name //abs.png\n"
         "  !! Refusing part name word/media/x.png\n",
         {"f", "o", "o/main.tex", "o/img", "o/img/abs.png"}},
        {"parts named twice",
         flat_package(xml_part("/_rels/.rels", package_rels()) + xml_part("/word/document.xml", kWordDocument) +
                      xml_part("/word/document.xml", "<w:document xmlns:w=\"urn:w\"/>")),
         0, "  !! Part word/document.xml stands twice in the file: the first is read\n", no_picture},
        {"no main part",
         flat_package(xml_part("/_rels/.rels", package_rels())),
         255,
         "  !! Unable to open word/document.xml: No such file\n",
         {"f", "o", "o/img"}},
        {"not well-formed", flat_package(xml_part("/_rels/.rels", package_rels())).substr(0, 300), 255,
         "  !! Unable to open Flat OPC file: the file is not well-formed XML: line 4: unclosed token\n", nothing},
    };
    for (const Case& c : cases) {
        TempDir dir;
        const std::string work = dir / "work";
        fs::create_directories(work);
        write_file(work + "/f", c.bytes);
        RunResult r = expect_run(work + "/f", work + "/o", {c.status, c.err}, c.label);
        EXPECT_EQ(files_under(work), c.files) << c.label;
        EXPECT_FALSE(fs::exists(dir / "up.png")) << c.label;
        if (c.status == 0 && c.files.contains("o/img/picture-1.png")) {
            EXPECT_NE(r.tex.find("{img/picture-1.png}"), std::string::npos) << c.label;
        }
    }
    EXPECT_FALSE(fs::exists("/tmp/abs.png"));
}

TEST(Hostile, HugeBase64IsDecodedAsItArrivesOrNeverHeld) {
    TempDir dir;
    // 48 MiB of picture: decoded into its file piece by piece; the same in
    // a part left out (the metadata) and in a formula object, which holds
    // no picture; none of it is held whole.
    const std::string text = base64(tiny_png() + std::string(std::size_t{48} << 20, '\0'));
    struct Case {
        std::string label;
        std::string bytes;
        std::string err;
    };
    const Case cases[] = {
        {"picture",
         flat_odt("<text:p><draw:frame><draw:image><office:binary-data>" + text +
                  "</office:binary-data></draw:image></draw:frame></text:p>"),
         ""},
        {"in the metadata", flat_odt("<text:p>x</text:p>"), ""},
        {"in a formula object",
         flat_odt("<text:p><draw:frame><draw:object><math xmlns=\"http://www.w3.org/1998/Math/MathML\"><mi>" + text +
                  "</mi></math></draw:object></draw:frame></text:p>"),
         "  !! Formula object draw:object 1 (inline) is too large (over 67108864 bytes)\n"},
    };
    for (const Case& c : cases) {
        std::string bytes = c.bytes;
        if (c.label == "in the metadata") {
            bytes.insert(bytes.find(" <office:styles>"),
                         " <office:meta><office:binary-data>" + text + "</office:binary-data></office:meta>\n");
        }
        write_file(dir / "f.fodt", bytes);
        fs::remove_all(dir / "o");
        RunResult r = expect_run(dir / "f.fodt", dir / "o", {0, c.err}, c.label);
        if (c.label == "picture") {
            EXPECT_EQ(fs::file_size(dir / "o/img/picture-1.png"), tiny_png().size() + (std::size_t{48} << 20));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    HostileFlat, Huge,
    ::testing::Values(
        Shape{"FlatSpansAMillionDeep",
              flat_odt(repeated("<text:span>", kMillion) + "x" + repeated("</text:span>", kMillion)), "", true},
        Shape{"FlatFormulaAMillionDeep",
              flat_odt("<text:p><draw:frame><draw:object><math "
                       "xmlns=\"http://www.w3.org/1998/Math/MathML\">" +
                       repeated("<mrow>", kMillion) + "<mi>x</mi>" + repeated("</mrow>", kMillion) +
                       "</math></draw:object></draw:frame></text:p>"),
              "", true},
        Shape{
            "FlatStylesAMillionDeep",
            flat_odt("<text:p>x</text:p>", repeated("<style:style>", kMillion) + repeated("</style:style>", kMillion)),
            "", true},
        Shape{"FlatOpcPartAMillionDeep",
              flat_package(xml_part("/_rels/.rels", package_rels()) +
                           xml_part("/word/document.xml", "<w:document xmlns:w=\"http://schemas.openxmlformats.org/"
                                                          "wordprocessingml/2006/main\"><w:body>" +
                                                              repeated("<w:x>", kMillion) +
                                                              repeated("</w:x>", kMillion) + "</w:body></w:document>")),
              "", true}),
    label_of);

}  // namespace
}  // namespace skelvor::test
