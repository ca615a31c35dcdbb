'use strict';
// The listening side: authenticates every request, answers bucket-location requests and
// requests for unknown buckets itself, and forwards the rest to the storage engine.

const fs = require('fs');
const http = require('http');
const net = require('net');
const { SignatureCheck } = require('./SignatureCheck');
const { S3Error, xmlEscape, newRequestId, newHostId } = require('./s3errors');

const MAX_BODY_BYTES = 256 * 1024 * 1024;
const HOP_HEADERS = ['connection', 'keep-alive', 'transfer-encoding', 'upgrade', 'proxy-connection', 'te', 'trailer'];
const S3_NAMESPACE = 'http://s3.amazonaws.com/doc/2006-03-01/';

class FrontServer {
  // options: parsed options; storageSocket: Unix socket path of the storage engine.
  constructor(options, storageSocket) {
    this.options = options;
    this.storageSocket = storageSocket;
    this.regions = new Map(options.buckets.map((b) => [b.name, b.region]));
    this.check = new SignatureCheck(options.credentials, options.maxSkewSeconds);
    this.sockets = new Set();
    this.failuresLeft = options.failFirst;
    this.server = http.createServer((req, res) => this.onRequest(req, res));
    // Hang mode must never answer, not even with a time-out status.
    this.server.requestTimeout = 0;
    // Keep idle connections longer than clients do, so a client never reuses one the server is
    // closing at that moment (which would fail a request for no reason of the test's).
    this.server.keepAliveTimeout = 300000;
    this.server.on('connection', (socket) => {
      this.sockets.add(socket);
      socket.on('close', () => this.sockets.delete(socket));
    });
  }

  start() {
    return new Promise((resolve, reject) => {
      this.server.once('error', reject);
      this.server.listen(this.options.port, '127.0.0.1', () => resolve(this.server.address().port));
    });
  }

  stop() {
    return new Promise((resolve) => {
      this.server.close(() => resolve());
      for (const socket of this.sockets) socket.destroy();
    });
  }

  onRequest(req, res) {
    if (this.options.hang) return;
    const chunks = [];
    let size = 0;
    let tooLarge = false;
    req.on('data', (chunk) => {
      size += chunk.length;
      if (size > MAX_BODY_BYTES) tooLarge = true;
      else chunks.push(chunk);
    });
    req.on('error', () => res.destroy());
    req.on('end', () => {
      this.answer(req, tooLarge ? null : Buffer.concat(chunks))
        .then((reply) => this.send(req, res, reply))
        .catch((err) => {
          process.stderr.write(`s3 test server: ${err.stack || err}\n`);
          this.send(req, res, this.errorReply(req, new S3Error('InternalError')));
        });
    });
  }

  // Splits the request target into bucket, raw key path and raw query.
  route(req) {
    const target = req.url || '/';
    const q = target.indexOf('?');
    const rawPath = q < 0 ? target : target.slice(0, q);
    const rawQuery = q < 0 ? '' : target.slice(q + 1);
    const hostName = (req.headers.host || '').replace(/:\d+$/, '');
    let bucket = '';
    let rawKey = '';
    const virtual = !net.isIP(hostName) && hostName !== 'localhost' &&
      [...this.regions.keys()].find((b) => hostName === b || hostName.startsWith(`${b}.`));
    if (virtual) {
      bucket = virtual;
      rawKey = rawPath.replace(/^\//, '');
    } else {
      const rest = rawPath.replace(/^\//, '');
      const slash = rest.indexOf('/');
      bucket = slash < 0 ? rest : rest.slice(0, slash);
      rawKey = slash < 0 ? '' : rest.slice(slash + 1);
      try {
        bucket = decodeURIComponent(bucket);
      } catch (err) {
        bucket = '';
      }
    }
    const isLocation = bucket !== '' && rawKey === '' && rawQuery.split('&').includes('location');
    return { rawPath, rawQuery, bucket, rawKey, isLocation };
  }

  async answer(req, body) {
    const route = this.route(req);
    req.route = route;
    if (this.options.delayMs > 0) await sleep(this.options.delayMs);
    if (body === null) return this.errorReply(req, new S3Error('EntityTooLarge'));
    const region = this.regions.get(route.bucket);
    let expected = null;
    if (region !== undefined) expected = route.isLocation ? [region, 'us-east-1'] : [region];
    try {
      req.accessKeyId = await this.check.verify({
        method: req.method,
        rawPath: route.rawPath,
        rawQuery: route.rawQuery,
        headers: req.headers,
        body,
      }, expected);
    } catch (err) {
      if (err instanceof S3Error) return this.errorReply(req, err);
      throw err;
    }
    if (route.bucket !== '' && region === undefined) {
      return this.errorReply(req, new S3Error('NoSuchBucket', undefined, { BucketName: route.bucket }));
    }
    if (route.isLocation && req.method === 'GET') return locationReply(region);
    if (hasDotSegment(route.rawKey)) {
      // The storage engine maps keys to file paths; such a key could reach outside its folder.
      return this.errorReply(req, new S3Error('InvalidArgument',
        'Keys with "." or ".." path segments are not supported by this server'));
    }
    if (this.failuresLeft > 0) {
      this.failuresLeft -= 1;
      return this.errorReply(req, new S3Error('InternalError'));
    }
    return this.forward(req, route, body);
  }

  // Passes an authenticated request on to the storage engine, without its credentials.
  forward(req, route, body) {
    const headers = {};
    for (const [name, value] of Object.entries(req.headers)) {
      if (name !== 'authorization' && name !== 'host' && !HOP_HEADERS.includes(name)) headers[name] = value;
    }
    headers.host = 'localhost';
    headers['content-length'] = String(body.length);
    let path = route.bucket === '' ? '/' : `/${encodeURIComponent(route.bucket)}`;
    if (route.rawKey !== '') path += `/${route.rawKey}`;
    if (route.rawQuery !== '') path += `?${route.rawQuery}`;
    return new Promise((resolve, reject) => {
      const inner = http.request({
        socketPath: this.storageSocket, method: req.method, path, headers, agent: false,
      }, (res) => {
        const chunks = [];
        res.on('data', (c) => chunks.push(c));
        res.on('error', reject);
        res.on('end', () => {
          const out = {};
          for (const [name, value] of Object.entries(res.headers)) {
            if (!HOP_HEADERS.includes(name)) out[name] = value;
          }
          resolve(completeError({ status: res.statusCode, headers: out, body: Buffer.concat(chunks), code: '' }));
        });
      });
      inner.on('error', reject);
      inner.end(body);
    });
  }

  errorReply(req, err) {
    const requestId = newRequestId();
    const hostId = newHostId();
    return {
      status: err.status,
      headers: { 'content-type': 'application/xml' },
      body: Buffer.from(err.toXml(requestId, hostId)),
      code: err.code,
      requestId,
      hostId,
    };
  }

  send(req, res, reply) {
    const headers = { ...reply.headers };
    headers['x-amz-request-id'] = headers['x-amz-request-id'] || reply.requestId || newRequestId();
    headers['x-amz-id-2'] = headers['x-amz-id-2'] || reply.hostId || newHostId();
    if (req.method !== 'HEAD') headers['content-length'] = String(reply.body.length);
    this.log(req, reply);
    res.writeHead(reply.status, headers);
    res.end(req.method === 'HEAD' ? undefined : reply.body);
  }

  log(req, reply) {
    if (!this.options.requestLog) return;
    const route = req.route || {};
    const entry = {
      method: req.method,
      path: route.rawPath,
      query: route.rawQuery,
      bucket: route.bucket,
      status: reply.status,
      code: reply.code || '',
      accessKeyId: req.accessKeyId || '',
    };
    fs.appendFileSync(this.options.requestLog, `${JSON.stringify(entry)}\n`);
  }
}

// Gives the engine's error documents the request and host ids S3 puts in its own.
function completeError(reply) {
  if (reply.status < 300) return reply;
  const text = reply.body.toString('utf8');
  const code = /<Error>\s*<Code>([^<]*)<\/Code>/.exec(text);
  if (!code) return reply;
  reply.code = code[1];
  reply.requestId = newRequestId();
  reply.hostId = newHostId();
  const ids = `<RequestId>${reply.requestId}</RequestId><HostId>${reply.hostId}</HostId></Error>`;
  reply.body = Buffer.from(text.replace(/<\/Error>\s*$/, ids));
  return reply;
}

function locationReply(region) {
  const constraint = region === 'us-east-1'
    ? `<LocationConstraint xmlns="${S3_NAMESPACE}"/>`
    : `<LocationConstraint xmlns="${S3_NAMESPACE}">${xmlEscape(region)}</LocationConstraint>`;
  return {
    status: 200,
    headers: { 'content-type': 'application/xml' },
    body: Buffer.from(`<?xml version="1.0" encoding="UTF-8"?>\n${constraint}`),
    code: '',
  };
}

function hasDotSegment(rawKey) {
  let key;
  try {
    key = decodeURIComponent(rawKey);
  } catch (err) {
    return true;
  }
  return key.split(/[/\\]/).some((segment) => segment === '.' || segment === '..');
}

function sleep(ms) {
  return new Promise((resolve) => setTimeout(resolve, ms));
}

module.exports = { FrontServer };
