// The least any converter of this design must do: open the package, inflate
// its main part (content.xml, or word/document.xml in a Word package) whole
// into memory and run expat over it with handlers that do nothing, with
// namespace processing for Word as its reader has it. The converter's time
// and memory are compared with this.
//
//   floor PACKAGE.odt|PACKAGE.docx
#include <expat.h>
#include <zip.h>

#include <cstdio>
#include <memory>

namespace {

void on_start(void*, const XML_Char*, const XML_Char**) {}
void on_end(void*, const XML_Char*) {}
void on_text(void*, const XML_Char*, int) {}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: floor PACKAGE.odt|PACKAGE.docx\n");
        return 2;
    }
    int error = 0;
    zip_t* archive = zip_open(argv[1], ZIP_RDONLY, &error);
    if (archive == nullptr) {
        std::fprintf(stderr, "floor: cannot open %s\n", argv[1]);
        return 1;
    }
    const bool word = zip_name_locate(archive, "content.xml", 0) < 0;
    const char* part = word ? "word/document.xml" : "content.xml";
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat(archive, part, 0, &st) != 0 || (st.valid & ZIP_STAT_SIZE) == 0) {
        std::fprintf(stderr, "floor: no %s in %s\n", part, argv[1]);
        return 1;
    }
    zip_file_t* entry = zip_fopen(archive, part, 0);
    if (entry == nullptr) {
        std::fprintf(stderr, "floor: cannot read %s: %s\n", part, zip_strerror(archive));
        return 1;
    }
    std::unique_ptr<char[]> data(new char[st.size]);
    zip_uint64_t done = 0;
    while (done < st.size) {
        zip_int64_t got = zip_fread(entry, data.get() + done, st.size - done);
        if (got <= 0) break;
        done += static_cast<zip_uint64_t>(got);
    }
    zip_fclose(entry);
    if (done != st.size) {
        std::fprintf(stderr, "floor: %s is short\n", part);
        return 1;
    }

    XML_Parser parser = word ? XML_ParserCreateNS("UTF-8", ' ') : XML_ParserCreate("UTF-8");
    XML_SetElementHandler(parser, on_start, on_end);
    XML_SetCharacterDataHandler(parser, on_text);
    int status = 0;
    if (XML_Parse(parser, data.get(), static_cast<int>(st.size), 1) == XML_STATUS_ERROR) {
        std::fprintf(stderr, "floor: line %lu: %s\n", XML_GetCurrentLineNumber(parser),
                     XML_ErrorString(XML_GetErrorCode(parser)));
        status = 1;
    }
    XML_ParserFree(parser);
    zip_close(archive);
    return status;
}
