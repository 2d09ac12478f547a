# GMP serves as the oracle for the big numbers.
target_link_libraries(${name} PRIVATE gmp)
