'use strict';
// Command-line and JSON-file configuration of the test server.

const fs = require('fs');

const USAGE = `usage: node server.js [options]
  --config FILE            JSON file with any of the keys below (flags given later override it)
  --port N                 TCP port on 127.0.0.1; 0 picks a free one (default 0)
  --bucket NAME=REGION     a bucket and the region it reports (repeatable; default quorvex=us-east-1)
  --credentials ID:SECRET  an accepted access key id and its secret (repeatable, at least one)
  --data-dir DIR           where objects are stored (default: a temporary directory removed on exit)
  --seed BUCKET=DIR        preload every file below DIR as an object, key = path relative to DIR
  --delay-ms N             wait N ms before every response (default 0)
  --hang                   accept connections and never answer
  --fail-first N           answer the first N authenticated requests other than
                           bucket-location requests with 500 InternalError
  --request-log FILE       append one JSON line per answered request
  --max-skew-seconds N     refuse requests whose X-Amz-Date is further off than N s (default 900, 0 = off)
  --exit-on-stdin-close    stop when standard input reaches end of file
JSON keys: port, buckets [{name, region}], credentials [{accessKeyId, secretAccessKey}], dataDir,
           seed [{bucket, dir}], delayMs, hang, failFirst, requestLog, maxSkewSeconds, exitOnStdinClose`;

class OptionsError extends Error {}

function defaults() {
  return {
    port: 0,
    buckets: [],
    credentials: [],
    dataDir: '',
    seed: [],
    delayMs: 0,
    hang: false,
    failFirst: 0,
    requestLog: '',
    maxSkewSeconds: 900,
    exitOnStdinClose: false,
  };
}

function splitPair(text, separator, flag) {
  const at = text.indexOf(separator);
  if (at <= 0 || at === text.length - 1) {
    throw new OptionsError(`${flag} expects A${separator}B, got "${text}"`);
  }
  return [text.slice(0, at), text.slice(at + 1)];
}

function toInteger(text, flag, min) {
  const value = Number(text);
  if (!Number.isInteger(value) || value < min) {
    throw new OptionsError(`${flag} expects an integer >= ${min}, got "${text}"`);
  }
  return value;
}

function applyJson(options, file) {
  let json;
  try {
    json = JSON.parse(fs.readFileSync(file, 'utf8'));
  } catch (err) {
    throw new OptionsError(`cannot read config file ${file}: ${err.message}`);
  }
  if (json === null || typeof json !== 'object' || Array.isArray(json)) {
    throw new OptionsError(`config file ${file} must hold a JSON object`);
  }
  const known = Object.keys(defaults());
  for (const key of Object.keys(json)) {
    if (!known.includes(key)) throw new OptionsError(`unknown key "${key}" in ${file}`);
  }
  if (json.port !== undefined) options.port = toInteger(json.port, 'port', 0);
  if (json.delayMs !== undefined) options.delayMs = toInteger(json.delayMs, 'delayMs', 0);
  if (json.failFirst !== undefined) options.failFirst = toInteger(json.failFirst, 'failFirst', 0);
  if (json.maxSkewSeconds !== undefined) {
    options.maxSkewSeconds = toInteger(json.maxSkewSeconds, 'maxSkewSeconds', 0);
  }
  for (const flag of ['hang', 'exitOnStdinClose']) {
    if (json[flag] !== undefined) options[flag] = json[flag] === true;
  }
  for (const key of ['dataDir', 'requestLog']) {
    if (json[key] !== undefined) options[key] = String(json[key]);
  }
  for (const b of json.buckets || []) options.buckets.push({ name: String(b.name), region: String(b.region) });
  for (const c of json.credentials || []) {
    options.credentials.push({ accessKeyId: String(c.accessKeyId), secretAccessKey: String(c.secretAccessKey) });
  }
  for (const s of json.seed || []) options.seed.push({ bucket: String(s.bucket), dir: String(s.dir) });
}

// Returns the parsed options; throws OptionsError with a readable message.
function parseOptions(argv) {
  const options = defaults();
  const args = argv.slice();
  const value = (flag) => {
    if (args.length === 0) throw new OptionsError(`${flag} needs a value`);
    return args.shift();
  };
  while (args.length > 0) {
    const flag = args.shift();
    switch (flag) {
      case '--help':
      case '-h':
        throw new OptionsError(USAGE);
      case '--config':
        applyJson(options, value(flag));
        break;
      case '--port':
        options.port = toInteger(value(flag), flag, 0);
        break;
      case '--bucket': {
        const [name, region] = splitPair(value(flag), '=', flag);
        options.buckets.push({ name, region });
        break;
      }
      case '--credentials': {
        const [accessKeyId, secretAccessKey] = splitPair(value(flag), ':', flag);
        options.credentials.push({ accessKeyId, secretAccessKey });
        break;
      }
      case '--data-dir':
        options.dataDir = value(flag);
        break;
      case '--seed': {
        const [bucket, dir] = splitPair(value(flag), '=', flag);
        options.seed.push({ bucket, dir });
        break;
      }
      case '--delay-ms':
        options.delayMs = toInteger(value(flag), flag, 0);
        break;
      case '--hang':
        options.hang = true;
        break;
      case '--fail-first':
        options.failFirst = toInteger(value(flag), flag, 0);
        break;
      case '--request-log':
        options.requestLog = value(flag);
        break;
      case '--max-skew-seconds':
        options.maxSkewSeconds = toInteger(value(flag), flag, 0);
        break;
      case '--exit-on-stdin-close':
        options.exitOnStdinClose = true;
        break;
      default:
        throw new OptionsError(`unknown option "${flag}"\n${USAGE}`);
    }
  }
  return validate(options);
}

const BUCKET_NAME = /^[a-z0-9][a-z0-9.-]{1,61}[a-z0-9]$/;

function validate(options) {
  if (options.port > 65535) throw new OptionsError('port must be at most 65535');
  if (options.buckets.length === 0) options.buckets.push({ name: 'quorvex', region: 'us-east-1' });
  const names = new Set();
  for (const b of options.buckets) {
    if (!BUCKET_NAME.test(b.name)) throw new OptionsError(`invalid bucket name "${b.name}"`);
    if (!b.region) throw new OptionsError(`bucket "${b.name}" has no region`);
    if (names.has(b.name)) throw new OptionsError(`bucket "${b.name}" given twice`);
    names.add(b.name);
  }
  if (options.credentials.length === 0) {
    throw new OptionsError('at least one --credentials ID:SECRET is required');
  }
  for (const c of options.credentials) {
    if (!c.accessKeyId || !c.secretAccessKey) throw new OptionsError('credentials need an id and a secret');
  }
  for (const s of options.seed) {
    if (!names.has(s.bucket)) throw new OptionsError(`--seed names unknown bucket "${s.bucket}"`);
    if (!fs.existsSync(s.dir) || !fs.statSync(s.dir).isDirectory()) {
      throw new OptionsError(`seed directory "${s.dir}" does not exist`);
    }
  }
  return options;
}

module.exports = { parseOptions, OptionsError, USAGE };
