/*
 * Builds single-file XML documents as strings by plain concatenation. Nothing is escaped or
 * checked, so callers must pass well-formed XML and names fit for an attribute value. flat_opc_of
 * reads a zip package entry by entry, turns each entry it keeps into an XML part or, by way of
 * base64, a binary part, and wraps the joined parts with flat_package. flat_odt stands apart and
 * fills a fixed OpenDocument frame.
 */
#include "support/flat.h"

#include <zip.h>

#include <memory>
#include <stdexcept>
#include <string_view>

namespace skelvor::test {

std::string base64(const std::string& bytes) {
    static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    std::size_t line = 0;
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        // n is 3 except in a last group of 1 or 2 bytes; empty input never enters the loop and
        // gives an empty string.
        const std::size_t n = std::min<std::size_t>(3, bytes.size() - i);
        std::uint32_t bits = 0;
        // Missing bytes count as zero, so the group is always 24 bits wide. The cast keeps bytes
        // from 0x80 up from being sign-extended over the bits already gathered.
        for (std::size_t k = 0; k < 3; ++k) bits = bits << 8 | (k < n ? static_cast<unsigned char>(bytes[i + k]) : 0u);
        // n bytes give n + 1 letters and the rest is padding: the single byte "M" (77) yields
        // indexes 19 and 16, then two pads, "TQ==".
        for (std::size_t k = 0; k < 4; ++k) out += k <= n ? kAlphabet[bits >> (18 - 6 * k) & 63] : '=';
        // 76 characters are 19 groups, or 57 input bytes; a last line that is exactly full also
        // gets its newline.
        if ((line += 4) == 76) {
            out += '\n';
            line = 0;
        }
    }
    return out;
}

std::string xml_part(const std::string& name, const std::string& xml) {
    return "<pkg:part pkg:name=\"" + name + "\" pkg:contentType=\"application/xml\"><pkg:xmlData>" + xml +
           "</pkg:xmlData></pkg:part>\n";
}

std::string binary_part(const std::string& name, const std::string& base64_text) {
    return "<pkg:part pkg:name=\"" + name +
           "\" pkg:contentType=\"application/octet-stream\" pkg:compression=\"store\"><pkg:binaryData>" + base64_text +
           "</pkg:binaryData></pkg:part>\n";
}

// `declarations` lands right behind a closing quote, so when not empty it must begin with a space.
std::string flat_package(const std::string& parts, const std::string& declarations) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
           "<?mso-application progid=\"Word.Document\"?>\n"
           "<pkg:package xmlns:pkg=\"http://schemas.microsoft.com/office/2006/xmlPackage\"" +
           declarations + ">\n" + parts + "</pkg:package>\n";
}

std::string flat_odt(const std::string& body, const std::string& styles, const std::string& automatic) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<office:document xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
           "xmlns:style=\"urn:oasis:names:tc:opendocument:xmlns:style:1.0\" "
           "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" "
           "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" "
           "xmlns:draw=\"urn:oasis:names:tc:opendocument:xmlns:drawing:1.0\" "
           "xmlns:fo=\"urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0\" "
           "xmlns:xlink=\"http://www.w3.org/1999/xlink\" "
           "xmlns:svg=\"urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0\" "
           "xmlns:math=\"http://www.w3.org/1998/Math/MathML\" "
           "xmlns:meta=\"urn:oasis:names:tc:opendocument:xmlns:meta:1.0\" "
           "xmlns:dc=\"http://purl.org/dc/elements/1.1/\" "
           "office:version=\"1.3\" office:mimetype=\"application/vnd.oasis.opendocument.text\">\n"
           " <office:styles>" +
           styles + "</office:styles>\n <office:automatic-styles>" + automatic +
           "</office:automatic-styles>\n <office:body>\n  <office:text>\n" + body +
           "\n  </office:text>\n </office:body>\n</office:document>\n";
}

std::string flat_opc_of(const std::string& docx) {
    int code = 0;
    // The archive is only read, so it is discarded rather than closed, also when an exception
    // leaves the function.
    std::unique_ptr<zip_t, decltype(&zip_discard)> archive(zip_open(docx.c_str(), ZIP_RDONLY, &code), zip_discard);
    if (!archive) throw std::runtime_error("cannot open " + docx);
    std::string parts;
    const zip_int64_t count = zip_get_num_entries(archive.get(), 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t st;
        if (zip_stat_index(archive.get(), static_cast<zip_uint64_t>(i), 0, &st) != 0) continue;
        const std::string name = st.name;
        if (name.ends_with('/') || name == "[Content_Types].xml") continue;
        std::unique_ptr<zip_file_t, decltype(&zip_fclose)> entry(
            zip_fopen_index(archive.get(), static_cast<zip_uint64_t>(i), 0), zip_fclose);
        if (!entry) throw std::runtime_error("cannot read " + name);
        std::string bytes(st.size, '\0');
        // A failed read returns -1, so this one comparison catches errors as well as short reads.
        if (zip_fread(entry.get(), bytes.data(), st.size) != static_cast<zip_int64_t>(st.size))
            throw std::runtime_error("short " + name);
        if (name.ends_with(".xml") || name.ends_with(".rels")) {
            std::string_view xml = bytes;
            // The byte order mark goes first, since the test for the declaration looks only at the
            // very start.
            if (xml.starts_with("\xEF\xBB\xBF")) xml.remove_prefix(3);
            // An XML declaration may stand only at the start of a document, and this text is about
            // to be nested inside pkg:xmlData.
            if (xml.starts_with("<?xml")) xml.remove_prefix(xml.find("?>") + 2);
            while (!xml.empty() && (xml.front() == '\r' || xml.front() == '\n')) xml.remove_prefix(1);
            // Zip entry names have no leading slash but part names do: "word/document.xml" becomes
            // "/word/document.xml".
            parts += xml_part("/" + name, std::string(xml));
        } else {
            parts += binary_part("/" + name, base64(bytes));
        }
    }
    return flat_package(parts);
}

}  // namespace skelvor::test
