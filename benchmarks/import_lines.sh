#!/usr/bin/env bash
# The import of a large own list: velmarind-words import over a table of N
# lines (default 1000000) in each encoding a learner brings (UTF-8, Excel's
# UTF-16LE, GBK) and as CSV with quotes; for each, the wall time and the
# peak memory (maximum resident set, by GNU time) against the file's size.
# The bounds: under 5 s and under 3 times the file.
#   benchmarks/import_lines.sh [-n LINES] path/to/velmarind-words
set -euo pipefail
lines=1000000
if [[ ${1:-} == -n ]]; then lines=$2; shift 2; fi
tool=${1:?usage: import_lines.sh [-n LINES] velmarind-words}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

python3 - "$work" "$lines" <<'PY'
import sys, random
folder, n = sys.argv[1], int(sys.argv[2])
rnd = random.Random(7)
letters = "abcdefghijklmnopqrstuvwxyz"
hanzi = "的一是不了人我在有他这中大来上国个到说们为子和你地出道也时年得就那要下以生会自着去之过家学对可她里后小么心多天而能好都然没日于起还发成事只作当想看文无开手十用主行方又如前所本见经头面公同三已老从动两长知民样现分将外但身些与高意进把法此实回二理美点月明其种声全工己话儿者向情部正名定女问力机给等几很业最间新什打便位因重被走电四第门相次东政海口使教西再平真听世气信北少关并内加化由却代军产入先山五太水万市眼体别处总才场师书比住员九笑性通目华报立马命张活难神数件安表原车白应路期叫死常提感金何更反合放做系计或司利受光王果亲界及今京务制解各任至清物台象记边共风战干接它许八特觉望直服毛林题建南度统色字请交爱让认算论百吃义科怎元社术结六功指思非流每青管夫连远资队跟带花快条院变联言权往展该领传近留红治决周保达办运武半候七必城父强步完革深区"
with open(folder + "/u8.tsv", "w", encoding="utf-8") as f8, \
     open(folder + "/u16.txt", "w", encoding="utf-16") as f16, \
     open(folder + "/gbk.txt", "w", encoding="gbk") as fgb, \
     open(folder + "/q.csv", "w", encoding="utf-8") as fcsv:
    for i in range(n):
        word = "".join(rnd.choice(letters) for _ in range(rnd.randint(3, 10)))
        reading = "/" + word[: rnd.randint(2, len(word))] + "/"
        meaning = "".join(rnd.choice(hanzi) for _ in range(rnd.randint(1, 4)))
        line = f"{word}\t{reading}\t{meaning}\n"
        f8.write(line)
        f16.write(line.replace("\n", "\r\n"))
        fgb.write(line)
        fcsv.write(f'"{word}","{reading}","{meaning}, {meaning}"\r\n')
PY

fail=0
for file in u8.tsv u16.txt gbk.txt q.csv; do
  size=$(stat -c %s "$work/$file")
  /usr/bin/time -f '%e %M' -o "$work/time" "$tool" import --input "$work/$file" --output "$work/out.txt" >/dev/null 2>"$work/err" || {
    cat "$work/err"; exit 1; }
  read -r seconds kib <"$work/time"
  ratio=$(python3 -c "print(f'{$kib * 1024 / $size:.2f}')")
  verdict=ok
  if python3 -c "import sys; sys.exit(0 if $seconds < 5 and $kib * 1024 < 3 * $size else 1)"; then :; else verdict=OVER; fail=1; fi
  printf '%-8s %9d lines %7.1f MiB  %5.2f s  peak %7.1f MiB  %s x the file  %s\n' "$file" "$lines" \
    "$(python3 -c "print($size / 1048576)")" "$seconds" "$(python3 -c "print($kib / 1024)")" "$ratio" "$verdict"
done
exit $fail
