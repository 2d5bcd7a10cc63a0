#!/usr/bin/env bash
# Checks the layering of src/: every folder is one library (corvane_<folder>, "/" as "_"), its
# links are read from its CMakeLists.txt. Fails, naming file and line, when
#   - an include is not written from src/ ("forms/aDlg.h"),
#   - a model folder includes from ui/, forms/ or app/,
#   - data includes anything outside itself,
#   - a folder includes from a library it does not link, directly or through another.
# Usage: scripts/check-layers.sh [PROJECT_ROOT]
set -euo pipefail
root=${1:-$(cd "$(dirname "$0")/.." && pwd)}
src=$root/src

declare -A links   # library -> its direct corvane_* links
folders=()
while IFS= read -r cm; do
    folder=${cm#"$src/"}
    folder=${folder%/CMakeLists.txt}
    lib=corvane_${folder//\//_}
    folders+=("$folder")
    # Every corvane_* name in the folder's target_link_libraries calls but its own.
    deps=$(tr '\n' ' ' <"$cm" | grep -o 'target_link_libraries([^)]*)' | grep -o 'corvane_[a-z_]*' |
        grep -vx "$lib" | sort -u | tr '\n' ' ' || true)
    links[$lib]=$deps
done < <(find "$src" -name CMakeLists.txt | sort)

# The libraries lib links, directly or through others.
reach() {
    local -A seen=()
    local todo=("$1") l d
    while ((${#todo[@]})); do
        l=${todo[-1]}
        unset 'todo[-1]'
        for d in ${links[$l]:-}; do
            [[ -n ${seen[$d]:-} ]] && continue
            seen[$d]=1
            todo+=("$d")
        done
    done
    echo "${!seen[@]}"
}

is_model() { [[ $1 == data || $1 == customers || $1 == admin || $1 == grid || $1 == reports ]]; }

failures=0
fail() {
    echo "layers: $1" >&2
    failures=$((failures + 1))
}

for folder in "${folders[@]}"; do
    lib=corvane_${folder//\//_}
    reachable=" $(reach "$lib") "
    shopt -s nullglob
    for file in "$src/$folder"/*.h "$src/$folder"/*.cpp; do
        rel=${file#"$root/"}
        while IFS=: read -r line inc; do
            inc=${inc#*\"}
            inc=${inc%%\"*}
            [[ $inc == *.moc || $inc == moc_* ]] && continue
            if [[ $inc != */* ]]; then
                fail "$rel:$line: include \"$inc\" is not written from src/"
                continue
            fi
            to=${inc%/*}
            if [[ ! -d $src/$to ]]; then
                fail "$rel:$line: include \"$inc\" names no folder of src/"
                continue
            fi
            [[ $to == "$folder" ]] && continue
            if [[ $folder == data ]]; then
                fail "$rel:$line: data includes \"$inc\" from outside data"
                continue
            fi
            if is_model "$folder" && [[ $to == */ui || $to == ui/* || $to == forms || $to == app ]]; then
                fail "$rel:$line: model folder $folder includes the window layer (\"$inc\")"
                continue
            fi
            tolib=corvane_${to//\//_}
            [[ $reachable == *" $tolib "* ]] ||
                fail "$rel:$line: $folder includes \"$inc\" but $lib does not link $tolib"
        done < <(grep -n '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' "$file" || true)
    done
done

if ((failures)); then
    echo "layers: $failures violation(s)" >&2
    exit 1
fi
echo "layers: ${#folders[@]} folders, every include within its library's links"
