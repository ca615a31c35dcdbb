#!/usr/bin/env bash
# Starts two local S3 test servers standing for the two store regions, both seeded from one folder,
# and writes the store override file that points the tool at them.
# usage: start-demo.sh SEED_DIR STORE_CONFIG_JSON [PORT_REGION0 [PORT_REGION1]]
# Prints the two process ids; stop the servers with: kill <pid> <pid>
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
if [ $# -lt 2 ]; then
  sed -n '2,5p' "$0" | sed 's/^# \{0,1\}//' >&2
  exit 2
fi
seed=$(cd "$1" && pwd)
config=$2
ports=("${3:-4568}" "${4:-4569}")
regions=(cn-north-1 ap-northeast-1)
keys=(DEMOKEYREGION0000001 DEMOKEYREGION0000002)
secrets=(demo/Secret0ForTheFirstRegion00000000000 demo/Secret1ForTheSecondRegion0000000000)
state=${QUORVEX_DEMO_DIR:-${TMPDIR:-/tmp}/quorvex-s3-demo}
mkdir -p "$state"

command -v node >/dev/null || { echo "node is missing: run scripts/install-deps.sh" >&2; exit 1; }
[ -d "$here/node_modules/s3rver" ] || { echo "node packages missing: run scripts/install-deps.sh" >&2; exit 1; }

pids=()
for i in 0 1; do
  log="$state/region$i.log"
  : > "$log"
  nohup node "$here/server.js" --port "${ports[$i]}" --bucket "quorvex=${regions[$i]}" \
    --credentials "${keys[$i]}:${secrets[$i]}" --data-dir "$state/data$i" --seed "quorvex=$seed" \
    > "$log" 2>&1 < /dev/null &
  pids+=($!)
done

for i in 0 1; do
  for _ in $(seq 1 300); do
    grep -q '^READY ' "$state/region$i.log" && break
    if ! kill -0 "${pids[$i]}" 2>/dev/null; then
      echo "server for ${regions[$i]} failed to start:" >&2
      cat "$state/region$i.log" >&2
      kill "${pids[@]}" 2>/dev/null || true
      exit 1
    fi
    sleep 0.1
  done
  grep -q '^READY ' "$state/region$i.log" || { echo "server for ${regions[$i]} did not start" >&2; kill "${pids[@]}"; exit 1; }
done

cat > "$config" <<JSON
{
  "regions": [
    { "endpoint": "http://127.0.0.1:${ports[0]}", "region": "${regions[0]}", "addressing": "path",
      "bucket": "quorvex", "dir": "firmware", "accessKeyId": "${keys[0]}", "secretAccessKey": "${secrets[0]}" },
    { "endpoint": "http://127.0.0.1:${ports[1]}", "region": "${regions[1]}", "addressing": "path",
      "bucket": "quorvex", "dir": "firmware", "accessKeyId": "${keys[1]}", "secretAccessKey": "${secrets[1]}" }
  ]
}
JSON
echo "store config: $config"
echo "pids: ${pids[*]}"
