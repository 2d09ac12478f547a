# moodycamel::ConcurrentQueue (header-only, Debian's libconcurrentqueue-dev) for EventQueue.
find_path(CONCURRENTQUEUE_INCLUDE concurrentqueue.h PATH_SUFFIXES concurrentqueue REQUIRED)
target_include_directories(ThvBench SYSTEM PRIVATE ${CONCURRENTQUEUE_INCLUDE})
