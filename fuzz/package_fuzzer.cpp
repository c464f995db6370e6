// The whole run on a package made from the input. An input that starts
// with "PK" is written as the package itself (a damaged archive); any other
// is cut at each line "--8<--" into content.xml, a formula object
// ("Object 1/content.xml"), a picture (its first line is the name after
// "Pictures/"), styles.xml and meta.xml.
#include <fcntl.h>
#include <sanitizer/common_interface_defs.h>
#include <unistd.h>
#include <zip.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common.h"
#include "driver/run.h"

namespace {

namespace fs = std::filesystem;
using skelvor::fuzz::check;

fs::path work;  // holds only in.odt and out/ between runs
// These hold the real console from LLVMFuzzerInitialize on. They stay open for the life of the
// process, since each restore() copies from them again.
int saved_stdout = -1;
int saved_stderr = -1;
int null_fd = -1;

// At most four cuts are made, giving up to five parts; a further cut line stays as text in
// meta.xml. The newlines around the marker belong to it, so "a\n--8<--\nb" gives "a" and "b".
// Input without a marker becomes content.xml alone.
std::vector<std::pair<std::string, std::string>> entries_of(std::string_view input) {
    static constexpr std::string_view kCut = "\n--8<--\n";
    std::vector<std::string_view> parts;
    while (parts.size() < 4) {
        std::size_t at = input.find(kCut);
        if (at == std::string_view::npos) break;
        parts.push_back(input.substr(0, at));
        input.remove_prefix(at + kCut.size());
    }
    parts.push_back(input);
    // The mimetype entry goes first, where OpenDocument packages keep it.
    std::vector<std::pair<std::string, std::string>> entries{{"mimetype", "application/vnd.oasis.opendocument.text"},
                                                             {"content.xml", std::string(parts[0])}};
    if (parts.size() > 1) entries.emplace_back("Object 1/content.xml", parts[1]);
    if (parts.size() > 2) {
        std::string_view picture = parts[2];
        // With "a.png\nXYZ" the entry is "Pictures/a.png" holding "XYZ". Without a newline the
        // whole part is the name and the picture is empty. The name is used as it stands, so it
        // may contain slashes or "..".
        std::size_t line = picture.find('\n');
        std::string_view name = picture.substr(0, line);
        std::string_view bytes = line == std::string_view::npos ? std::string_view() : picture.substr(line + 1);
        entries.emplace_back("Pictures/" + std::string(name), bytes);
    }
    if (parts.size() > 3) entries.emplace_back("styles.xml", parts[3]);
    if (parts.size() > 4) entries.emplace_back("meta.xml", parts[4]);
    return entries;
}

// False when libzip refuses the entries (a name it cannot store).
bool write_package(const std::string& path, const std::vector<std::pair<std::string, std::string>>& entries) {
    int error = 0;
    zip_t* zip = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    check(zip != nullptr, "cannot create the package");
    for (const auto& [name, data] : entries) {
        // The last argument 0 leaves the bytes with the caller, and libzip reads them only in
        // zip_close, so `entries` must live until then.
        zip_source_t* source = zip_source_buffer(zip, data.data(), data.size(), 0);
        if (source == nullptr || zip_file_add(zip, name.c_str(), source, ZIP_FL_ENC_UTF_8) < 0) {
            // A successful zip_file_add takes over the source; after a failure it is still ours to
            // free. Freeing a null source does nothing.
            zip_source_free(source);
            zip_discard(zip);
            return false;
        }
    }
    // A failed close leaves the archive handle open, so it has to be discarded.
    if (zip_close(zip) != 0) {
        zip_discard(zip);
        return false;
    }
    return true;
}

// Flushing first sends text already buffered to the console it was meant for, before the
// descriptors change.
void silence() {
    std::fflush(stdout);
    std::fflush(stderr);
    ::dup2(null_fd, 1);
    ::dup2(null_fd, 2);
}

// Here the flush must also come first: it drops what the run left in the buffers into /dev/null
// instead of on the console.
void restore() {
    std::fflush(stdout);
    std::fflush(stderr);
    ::dup2(saved_stdout, 1);
    ::dup2(saved_stderr, 2);
}

// A file that cannot be opened reads as empty and so counts as incomplete.
bool ends_complete(const fs::path& tex) {
    std::ifstream in(tex, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return text.ends_with("\\end{document}\n");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // mkdtemp replaces the X's in place, so `pattern` holds the real path afterwards.
    std::string pattern = (fs::temp_directory_path() / "skelvor-fuzz-XXXXXX").string();
    check(::mkdtemp(pattern.data()) != nullptr, "cannot make a work directory");
    work = pattern;
    saved_stdout = ::dup(1);
    saved_stderr = ::dup(2);
    null_fd = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    check(saved_stdout >= 0 && saved_stderr >= 0 && null_fd >= 0, "cannot set up the console");
    // Sanitizer reports reach the real console while the run's is silenced.
    __sanitizer_set_report_fd(reinterpret_cast<void*>(static_cast<std::intptr_t>(saved_stderr)));
    std::atexit([] {
        std::error_code ec;
        fs::remove_all(work, ec);
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::string odt = (work / "in.odt").string();
    const fs::path out = work / "out";
    std::error_code ec;
    // The last run's output must go first, or an old main.tex would be taken for this run's.
    fs::remove_all(out, ec);
    if (input.starts_with("PK")) {
        // The temporary stream closes at the end of this statement, so the file is complete before
        // the run opens it.
        std::ofstream(odt, std::ios::binary | std::ios::trunc).write(input.data(), static_cast<std::streamsize>(size));
    } else if (!write_package(odt, entries_of(input))) {
        return 0;
    }

    const std::string in_arg = "in=" + odt;
    const std::string out_arg = "out=" + out.string();
    const char* argv[] = {"skelvor", in_arg.c_str(), out_arg.c_str(), nullptr};
    silence();
    int status = skelvor::run(3, argv);
    // The console is back before any check, so a failure message can be seen.
    restore();

    check(status == 0 || status == -1, "the run returned a status it does not promise");
    bool tex_written = fs::exists(out / "main.tex");
    // Together with the next check this ties the status to the file: 0 needs a complete main.tex,
    // and -1 needs none at all.
    check(status == 0 || !tex_written, "main.tex was written but the run failed");
    check(status != 0 || (tex_written && ends_complete(out / "main.tex")), "main.tex is not whole");
    // Nothing lands beside the output directory, nor beside the image one.
    for (const auto& e : fs::directory_iterator(work)) {
        check(e.path() == out || e.path().filename() == "in.odt", "a file was written outside the output");
    }
    // A failed run may leave no output directory, and iterating over a missing one would throw.
    if (fs::exists(out)) {
        for (const auto& e : fs::directory_iterator(out)) {
            const std::string name = e.path().filename().string();
            check(name == "main.tex" || name == "img", "a file was written outside the image directory");
        }
    }
    return 0;
}
