# The libraries the program's headless subsystems link, found once for the main build and the fuzz
# build. GUI modules are found by the main build only; each library is found where something uses it.
find_package(Qt6 6.4 REQUIRED COMPONENTS Core)
find_package(EXPAT REQUIRED)
find_package(pugixml REQUIRED)
find_package(ZLIB REQUIRED)
