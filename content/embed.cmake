# Writes the catalogue source into a C++ file as one raw string, so the service serves exactly the
# text that is checked in. Run as: cmake -DINPUT=<json> -DOUTPUT=<cpp> -P embed.cmake
file(READ "${INPUT}" text)
string(FIND "${text}" ")vorn_catalogue\"" clash)
if(NOT clash EQUAL -1)
  message(FATAL_ERROR "${INPUT} contains the raw-string delimiter")
endif()
file(WRITE "${OUTPUT}.tmp"
  "// Generated from content/catalogue.json; edit that file instead.\n"
  "#include <string_view>\n\n"
  "namespace keld::content {\n\n"
  "std::string_view catalogueSource()\n{\n"
  "    static constexpr char text[] = R\"vorn_catalogue(${text})vorn_catalogue\";\n"
  "    return {text, sizeof text - 1};\n"
  "}\n\n"
  "} // namespace keld::content\n")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
