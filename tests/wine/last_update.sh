# Sourced by the Wine scripts that check what the program shows of the date of its built-in
# data. VELMORA_LAST_UPDATE is the build's LastUpdate (yyMMdd-HHmmss, made from the record
# text's "# Curated:" line); the test registration passes it in.
last_update=${VELMORA_LAST_UPDATE:?the LastUpdate of this build, yyMMdd-HHmmss}
last_update_iso="20${last_update:0:2}-${last_update:2:2}-${last_update:4:2} ${last_update:7:2}:${last_update:9:2}:${last_update:11:2}"
# One second later, the earliest service stamp that offers an update.
last_update_later=$(date -u -d "$last_update_iso UTC + 1 second" +%y%m%d-%H%M%S)
# The date as the English short date format writes it (2/27/2012).
last_update_en_us="$((10#${last_update:2:2}))/$((10#${last_update:4:2}))/20${last_update:0:2}"
