# Read by the fuzz preset right after the top-level project() call (CMAKE_PROJECT_INCLUDE),
# so that the tree's own CMakeLists.txt need not know of the fuzz build. The folder is read
# before the rest of the tree: its targets name the libraries they link, which CMake finds
# once the whole tree has been read.
add_subdirectory(${CMAKE_CURRENT_LIST_DIR} ${CMAKE_BINARY_DIR}/tests/fuzz)
