#!/usr/bin/env bash
# Lays out the demo data under a folder (default build/demo), once: a registry hive whose
# account key points at the demo Common folder, the demo database, the demo password file
# (password "kavenda") and the skin images of the picture buttons. A demo that is already
# there is kept, with whatever the operator saved into it; delete the folder to start over.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
demo=$(mkdir -p "${1:-build/demo}" && cd "${1:-build/demo}" && pwd)
common="$demo/Common"
skin="$common/Skin/Msgbox"
mkdir -p "$skin"

if [ ! -f "$demo/registry.reg" ]; then
    escaped=${common//\\/\\\\}
    {
        printf 'REGEDIT4\n\n'
        for key in 'HKEY_CURRENT_USER\Software' 'HKEY_CURRENT_USER\Software\Kavenda' \
            'HKEY_CURRENT_USER\Software\Kavenda\Account'; do
            printf '[%s]\n' "$key"
            if [ "$key" = 'HKEY_CURRENT_USER\Software\Kavenda\Account' ]; then
                printf '"Default"="40000000000000000000"\n"Company"="01"\n'
                printf '"Application"="%s"\n"Backup"="%s/Backup"\n' "$escaped" "$escaped"
                printf '"Down"="0"\n"Lang"="TH"\n"Server"="KAVENDA-SRV01"\n'
                printf '"Common"="%s"\n' "$escaped"
            fi
            printf '\n'
        done
    } >"$demo/registry.reg"
    chmod 600 "$demo/registry.reg"
fi

[ -f "$common/sQWDK.mdb" ] || "$here/make-demo-db.sh" "$common"
[ -f "$common/Adma.dat" ] || install -m 644 "$here/demo/Adma.dat" "$common/Adma.dat"

# Skin images: normal and lit, for image numbers 1 and 2, on the window's light blue.
# shellcheck source=../resources/make-resources.sh
source "$here/../resources/make-resources.sh"
for n in 1 2; do
    [ -f "$skin/BtnMsg${n}0.jpg" ] || draw_save_button "$skin/BtnMsg${n}0.jpg" '#99b8f9' '#2f5597'
    [ -f "$skin/BtnMsg${n}1.jpg" ] || draw_save_button "$skin/BtnMsg${n}1.jpg" '#99b8f9' '#3f78d8' lit
done
echo "Demo data in $demo"
