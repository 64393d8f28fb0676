# cmake -DIN=file.json -DOUT=file.cpp -P embed.cmake
# Turns the layout reference into a C++ source holding its text, so that the validator
# reads the very file kept in the repository and no copy of it is written by hand.
file(READ "${IN}" text)
file(WRITE "${OUT}.tmp" "// Generated from sped-layouts.json by embed.cmake. Do not edit.\n"
  "namespace sped::validate::detail {\n"
  "extern const char kLayoutsJson[];\n"
  "const char kLayoutsJson[] = R\"~json(${text})~json\";\n"
  "} // namespace sped::validate::detail\n")
file(RENAME "${OUT}.tmp" "${OUT}")
