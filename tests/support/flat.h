// Test helpers for documents of one XML file: Word's Flat OPC written from
// a .docx package, as Word's "Word XML Document" holds it.
#pragma once

#include <string>

namespace skelvor::test {

// Base64 in lines of 76 characters, as office suites write it.
std::string base64(const std::string& bytes);

// The Flat OPC document holding the parts of the Word package at `docx`:
// each XML part (.xml, .rels) as pkg:xmlData without its XML declaration,
// every other as base64 pkg:binaryData; [Content_Types].xml left out.
std::string flat_opc_of(const std::string& docx);

// One pkg:part of a Flat OPC document.
std::string xml_part(const std::string& name, const std::string& xml);
std::string binary_part(const std::string& name, const std::string& base64_text);
// The package around `parts`; `declarations` are put on its root.
std::string flat_package(const std::string& parts, const std::string& declarations = "");

// A flat OpenDocument text: `body` as the children of office:text, with
// `styles` as office:styles and `automatic` as office:automatic-styles,
// the usual namespaces declared on the root.
std::string flat_odt(const std::string& body, const std::string& styles = "", const std::string& automatic = "");

}  // namespace skelvor::test
