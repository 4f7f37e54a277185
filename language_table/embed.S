/* The Linguist table, embedded unchanged, followed by zero padding so that
   the JSON reader may read past its end safely. */
    .section .rodata
    .balign 64
    .global dirtally_languages_json
dirtally_languages_json:
    .incbin LANGUAGES_JSON_PATH
    .global dirtally_languages_json_end
dirtally_languages_json_end:
    .zero 128
    .section .note.GNU-stack,"",@progbits
