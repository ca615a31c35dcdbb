#!/usr/bin/env node
'use strict';
// Strict S3-compatible server on 127.0.0.1 for tests and demos. Prints "READY http://127.0.0.1:<port>"
// once it listens; stops on SIGTERM, SIGINT or (with --exit-on-stdin-close) the end of standard input.

const fs = require('fs');
const os = require('os');
const path = require('path');
const { parseOptions, OptionsError } = require('./lib/options');
const { startStorage, seedBucket } = require('./lib/storage');
const { FrontServer } = require('./lib/FrontServer');

async function main() {
  let options;
  try {
    options = parseOptions(process.argv.slice(2));
  } catch (err) {
    if (err instanceof OptionsError) {
      process.stderr.write(`${err.message}\n`);
      process.exit(2);
    }
    throw err;
  }

  const ownDataDir = options.dataDir === '';
  const dataDir = ownDataDir ? fs.mkdtempSync(path.join(os.tmpdir(), 'quorvex-s3-')) : options.dataDir;
  fs.mkdirSync(dataDir, { recursive: true });

  // The storage engine's socket lives in a private directory of its own (a named pipe on Windows).
  const socketDir = fs.mkdtempSync(path.join(os.tmpdir(), 'quorvex-s3-sock-'));
  let storage = null;
  let front = null;
  let stopping = false;
  const stop = async (code) => {
    if (stopping) return;
    stopping = true;
    setTimeout(() => process.exit(code), 2000).unref();
    try {
      if (front) await front.stop();
      if (storage) await storage.engine.close();
    } catch (err) {
      process.stderr.write(`s3 test server: ${err.message}\n`);
    }
    fs.rmSync(socketDir, { recursive: true, force: true });
    if (ownDataDir) fs.rmSync(dataDir, { recursive: true, force: true });
    process.exit(code);
  };
  process.on('SIGTERM', () => stop(0));
  process.on('SIGINT', () => stop(0));
  if (options.exitOnStdinClose) {
    process.stdin.on('end', () => stop(0));
    process.stdin.on('error', () => stop(0));
    process.stdin.resume();
  }

  try {
    const socketPath = process.platform === 'win32'
      ? `\\\\.\\pipe\\${path.basename(socketDir)}` : path.join(socketDir, 'storage.sock');
    storage = await startStorage(dataDir, options.buckets.map((b) => b.name), socketPath);
    for (const seed of options.seed) {
      const count = await seedBucket(storage.socketPath, seed.bucket, seed.dir);
      process.stderr.write(`s3 test server: seeded ${count} objects into ${seed.bucket}\n`);
    }
    front = new FrontServer(options, storage.socketPath);
    const port = await front.start();
    process.stdout.write(`READY http://127.0.0.1:${port}\n`);
  } catch (err) {
    process.stderr.write(`s3 test server: cannot start: ${err.message}\n`);
    await stop(1);
  }
}

main();
