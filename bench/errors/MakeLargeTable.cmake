# Writes a German translation table of COUNT texts for the search-list benchmark:
# cmake -DOUT=<file> -DCOUNT=<n> -P MakeLargeTable.cmake
set(text "@SPK\tDE\n@SpkId\t1031\n@FullName\tDeutsch\n@Author\tBenchmark\n@Description\tBenchmark table\n")
foreach(i RANGE 1 ${COUNT})
  string(APPEND text "Ersatzteil ${i}: Schraube für die Baugruppe ${i} prüfen\tErsatzteil ${i}: Schraube für die Baugruppe ${i} prüfen\n")
endforeach()
file(WRITE "${OUT}.tmp" "${text}")
file(RENAME "${OUT}.tmp" "${OUT}")
