# Writes a C++ source that holds a file's bytes as an array:
#   cmake -DINPUT=FILE -DOUTPUT=SOURCE -DNAME=IDENTIFIER -P embed.cmake
file(READ ${INPUT} hex HEX)
string(REGEX REPLACE "(..)" "0x\\1," bytes "${hex}")
file(WRITE ${OUTPUT} "#include <cstddef>\n"
     "extern const unsigned char ${NAME}[] = {${bytes}};\n"
     "extern const size_t ${NAME}Size = sizeof ${NAME};\n")
