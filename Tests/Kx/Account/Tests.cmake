# OpenSSL's Base64 decoder is the peer of the template codes' text form; the sandbox's game
# server plays the account family from session scripts.
find_package(OpenSSL REQUIRED)
target_link_libraries(${name} PRIVATE OpenSSL::Crypto ThvSandbox ThvContentBuilder)
