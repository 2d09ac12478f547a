# Game text against ICU's message formats; our records come from the content builder.
pkg_check_modules(TEXT_ICU REQUIRED IMPORTED_TARGET icu-i18n icu-uc)
target_link_libraries(ThvBench PRIVATE PkgConfig::TEXT_ICU ThvContentBuilder)
