# Joins the page's script from its parts (one file per section of the page), in the order given:
# cmake -D OUT=report.js -D PARTS="a.js;b.js" -P join_page_script.cmake
file(WRITE ${OUT}.part "")
foreach(part IN LISTS PARTS)
    file(READ ${part} text)
    file(APPEND ${OUT}.part "${text}")
endforeach()
file(RENAME ${OUT}.part ${OUT})
