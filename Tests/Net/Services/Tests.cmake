# OpenSSL decrypts the credential blocks with the sandbox's private key.
find_package(OpenSSL REQUIRED)
target_link_libraries(${name} PRIVATE ThvSandbox OpenSSL::Crypto)
