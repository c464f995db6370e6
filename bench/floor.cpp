// The least any converter of this design must do: open the package, inflate
// content.xml whole into memory and run expat over it with handlers that do
// nothing. The converter's time and memory are compared with this.
//
//   floor PACKAGE.odt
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
        std::fprintf(stderr, "usage: floor PACKAGE.odt\n");
        return 2;
    }
    int error = 0;
    zip_t* archive = zip_open(argv[1], ZIP_RDONLY, &error);
    if (archive == nullptr) {
        std::fprintf(stderr, "floor: cannot open %s\n", argv[1]);
        return 1;
    }
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat(archive, "content.xml", 0, &st) != 0 || (st.valid & ZIP_STAT_SIZE) == 0) {
        std::fprintf(stderr, "floor: no content.xml in %s\n", argv[1]);
        return 1;
    }
    zip_file_t* entry = zip_fopen(archive, "content.xml", 0);
    if (entry == nullptr) {
        std::fprintf(stderr, "floor: cannot read content.xml: %s\n", zip_strerror(archive));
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
        std::fprintf(stderr, "floor: content.xml is short\n");
        return 1;
    }

    XML_Parser parser = XML_ParserCreate("UTF-8");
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
