# The stored form of a password under the built-in key: each byte XOR the
# key's byte as two hex digits and a blank, then the sum of the bytes
# modulo 256. Sourced.
scramble() {
  local key='Orv@le#1062' text=$1 out="" sum=0 i c k
  for ((i = 0; i < ${#text}; i++)); do
    printf -v c '%d' "'${text:i:1}"
    printf -v k '%d' "'${key:i%${#key}:1}"
    printf -v out '%s%02x ' "$out" $((c ^ k))
    sum=$(((sum + c) % 256))
  done
  printf '%s%02x' "$out" "$sum"
}
