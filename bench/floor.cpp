// The least any converter of this design must do: open the package, inflate
// its main part (content.xml, or word/document.xml in a Word package) and
// run expat over it with handlers that do nothing and no namespace
// processing, for either kind of input. Two ways of handing expat the part:
//
//   --whole   inflate the whole part into memory of its own and give it to
//             XML_Parse, which copies it into the parser's buffer
//   --pieces  inflate 1 MiB at a time straight into the parser's buffer
//             (XML_GetBuffer) and parse each piece there (XML_ParseBuffer)
//
// The converter's time is compared with the faster of the two.
//
// A single-file document (no ZIP archive) is parsed whole the same two ways,
// read from its file.
//
//   floor --whole|--pieces PACKAGE.odt|PACKAGE.docx|FILE.xml
#include <expat.h>
#include <zip.h>

#include <cstdio>
#include <cstring>
#include <memory>

namespace {

constexpr int kPiece = 1 << 20;

void on_start(void*, const XML_Char*, const XML_Char**) {}
void on_end(void*, const XML_Char*) {}
void on_text(void*, const XML_Char*, int) {}

struct ArchiveCloser {
    void operator()(zip_t* z) const { zip_discard(z); }
};
struct EntryCloser {
    void operator()(zip_file_t* f) const { zip_fclose(f); }
};
struct ParserFree {
    void operator()(XML_ParserStruct* p) const { XML_ParserFree(p); }
};

bool parse_failed(XML_Parser parser) {
    std::fprintf(stderr, "floor: line %lu: %s\n", XML_GetCurrentLineNumber(parser),
                 XML_ErrorString(XML_GetErrorCode(parser)));
    return false;
}

bool parse_whole(XML_Parser parser, zip_file_t* entry, zip_uint64_t size) {
    std::unique_ptr<char[]> data = std::make_unique_for_overwrite<char[]>(size);
    zip_uint64_t done = 0;
    while (done < size) {
        zip_int64_t got = zip_fread(entry, data.get() + done, size - done);
        if (got <= 0) break;
        done += static_cast<zip_uint64_t>(got);
    }
    if (done != size) {
        std::fprintf(stderr, "floor: the part is short\n");
        return false;
    }
    if (XML_Parse(parser, data.get(), static_cast<int>(size), 1) == XML_STATUS_ERROR) return parse_failed(parser);
    return true;
}

bool parse_pieces(XML_Parser parser, zip_file_t* entry) {
    for (;;) {
        void* buffer = XML_GetBuffer(parser, kPiece);
        if (buffer == nullptr) {
            std::fprintf(stderr, "floor: no memory for the parser's buffer\n");
            return false;
        }
        zip_int64_t got = zip_fread(entry, buffer, kPiece);
        if (got < 0) {
            std::fprintf(stderr, "floor: cannot inflate the part\n");
            return false;
        }
        const bool last = got == 0;
        if (XML_ParseBuffer(parser, static_cast<int>(got), last) == XML_STATUS_ERROR) return parse_failed(parser);
        if (last) return true;
    }
}

// A single-file document: read whole into memory of its own, or 1 MiB at
// a time straight into the parser's buffer.
bool parse_file(XML_Parser parser, const char* path, bool pieces) {
    std::FILE* file = std::fopen(path, "rb");
    if (file == nullptr) {
        std::fprintf(stderr, "floor: cannot open %s\n", path);
        return false;
    }
    bool ok = true;
    if (pieces) {
        for (;;) {
            void* buffer = XML_GetBuffer(parser, kPiece);
            const std::size_t got = buffer == nullptr ? 0 : std::fread(buffer, 1, kPiece, file);
            if (buffer == nullptr) {
                ok = false;
                break;
            }
            if (XML_ParseBuffer(parser, static_cast<int>(got), got == 0) == XML_STATUS_ERROR) {
                ok = parse_failed(parser);
                break;
            }
            if (got == 0) break;
        }
    } else {
        std::fseek(file, 0, SEEK_END);
        const long size = std::ftell(file);
        std::fseek(file, 0, SEEK_SET);
        std::unique_ptr<char[]> data = std::make_unique_for_overwrite<char[]>(static_cast<std::size_t>(size));
        ok = std::fread(data.get(), 1, static_cast<std::size_t>(size), file) == static_cast<std::size_t>(size);
        if (ok && XML_Parse(parser, data.get(), static_cast<int>(size), 1) == XML_STATUS_ERROR)
            ok = parse_failed(parser);
    }
    std::fclose(file);
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    const bool pieces = argc == 3 && std::strcmp(argv[1], "--pieces") == 0;
    if (argc != 3 || (!pieces && std::strcmp(argv[1], "--whole") != 0)) {
        std::fprintf(stderr, "usage: floor --whole|--pieces PACKAGE.odt|PACKAGE.docx|FILE.xml\n");
        return 2;
    }
    const char* package = argv[2];
    int error = 0;
    std::unique_ptr<zip_t, ArchiveCloser> archive(zip_open(package, ZIP_RDONLY, &error));
    if (!archive && error == ZIP_ER_NOZIP) {
        std::unique_ptr<XML_ParserStruct, ParserFree> parser(XML_ParserCreate("UTF-8"));
        XML_SetElementHandler(parser.get(), on_start, on_end);
        XML_SetCharacterDataHandler(parser.get(), on_text);
        return parse_file(parser.get(), package, pieces) ? 0 : 1;
    }
    if (!archive) {
        std::fprintf(stderr, "floor: cannot open %s\n", package);
        return 1;
    }
    const bool word = zip_name_locate(archive.get(), "content.xml", 0) < 0;
    const char* part = word ? "word/document.xml" : "content.xml";
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat(archive.get(), part, 0, &st) != 0 || (st.valid & ZIP_STAT_SIZE) == 0) {
        std::fprintf(stderr, "floor: no %s in %s\n", part, package);
        return 1;
    }
    std::unique_ptr<zip_file_t, EntryCloser> entry(zip_fopen(archive.get(), part, 0));
    if (!entry) {
        std::fprintf(stderr, "floor: cannot read %s: %s\n", part, zip_strerror(archive.get()));
        return 1;
    }
    std::unique_ptr<XML_ParserStruct, ParserFree> parser(XML_ParserCreate("UTF-8"));
    XML_SetElementHandler(parser.get(), on_start, on_end);
    XML_SetCharacterDataHandler(parser.get(), on_text);
    const bool ok = pieces ? parse_pieces(parser.get(), entry.get()) : parse_whole(parser.get(), entry.get(), st.size);
    return ok ? 0 : 1;
}
