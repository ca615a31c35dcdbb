'use strict';
// Verifies AWS Signature Version 4 on incoming requests with the AWS signer package,
// rebuilding the canonical request from the request's own SignedHeaders list.

const crypto = require('crypto');
const { SignatureV4, getCanonicalHeaders, prepareRequest } = require('@smithy/signature-v4');
const { HttpRequest } = require('@smithy/protocol-http');
const { Hash } = require('@smithy/hash-node');
const { S3Error } = require('./s3errors');

const ALGORITHM = 'AWS4-HMAC-SHA256';
const EMPTY_SHA256 = 'e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855';
const AMZ_DATE = /^(\d{4})(\d{2})(\d{2})T(\d{2})(\d{2})(\d{2})Z$/;
const sha256 = Hash.bind(null, 'sha256');

function malformed(detail) {
  return new S3Error('AuthorizationHeaderMalformed', `The authorization header is malformed; ${detail}`);
}

// "AWS4-HMAC-SHA256 Credential=..., SignedHeaders=..., Signature=..." -> its three fields.
function parseAuthorization(value) {
  if (!value.startsWith(`${ALGORITHM} `)) {
    if (value.startsWith('AWS ')) {
      throw new S3Error('InvalidRequest', 'The authorization mechanism you have provided is not supported. ' +
        'Please use AWS4-HMAC-SHA256.');
    }
    throw malformed(`the authorization header requires the algorithm ${ALGORITHM}.`);
  }
  const fields = {};
  for (const part of value.slice(ALGORITHM.length + 1).split(',')) {
    const at = part.indexOf('=');
    if (at < 0) throw malformed(`the component "${part.trim()}" has no "=".`);
    fields[part.slice(0, at).trim()] = part.slice(at + 1).trim();
  }
  for (const name of ['Credential', 'SignedHeaders', 'Signature']) {
    if (fields[name] === undefined) throw malformed(`the authorization header requires ${name}.`);
  }
  if (!/^[0-9a-f]{64}$/.test(fields.Signature)) throw malformed('the Signature is not 64 lower-case hex digits.');
  const scope = fields.Credential.split('/');
  if (scope.length !== 5) throw malformed('the Credential is mal-formed; expecting "<YOUR-AKID>/YYYYMMDD/REGION/SERVICE/aws4_request".');
  const [accessKeyId, date, region, service, terminal] = scope;
  const signedHeaders = fields.SignedHeaders.split(';');
  if (signedHeaders.some((h) => h === '' || h !== h.toLowerCase())) {
    throw malformed('SignedHeaders must be lower-case names separated by ";".');
  }
  return { accessKeyId, date, region, service, terminal, signedHeaders, signature: fields.Signature };
}

function parseAmzDate(text) {
  const m = AMZ_DATE.exec(text || '');
  if (!m) return null;
  const date = new Date(Date.UTC(+m[1], +m[2] - 1, +m[3], +m[4], +m[5], +m[6]));
  return Number.isNaN(date.getTime()) ? null : date;
}

function decodeComponent(text) {
  try {
    return decodeURIComponent(text);
  } catch (err) {
    throw new S3Error('InvalidArgument', `Invalid percent-encoding in "${text}"`);
  }
}

// Raw query text -> { name: value | [values] } with decoded names and values.
function parseQuery(rawQuery) {
  const query = {};
  for (const part of rawQuery.split('&')) {
    if (part === '') continue;
    const at = part.indexOf('=');
    const name = decodeComponent(at < 0 ? part : part.slice(0, at));
    const value = at < 0 ? '' : decodeComponent(part.slice(at + 1));
    if (query[name] === undefined) query[name] = value;
    else query[name] = [].concat(query[name], value);
  }
  return query;
}

// S3 signs the path with each segment encoded once, strictly (RFC 3986 unreserved characters only).
function canonicalPath(rawPath) {
  const strict = (text) => encodeURIComponent(text).replace(/[!'()*]/g,
    (c) => `%${c.charCodeAt(0).toString(16).toUpperCase()}`);
  return rawPath.split('/').map((segment) => strict(decodeComponent(segment))).join('/');
}

class SignatureCheck {
  // credentials: [{accessKeyId, secretAccessKey}]; maxSkewSeconds: 0 disables the clock check.
  constructor(credentials, maxSkewSeconds) {
    this.signers = new Map();
    for (const c of credentials) {
      this.signers.set(c.accessKeyId, new SignatureV4({
        credentials: { accessKeyId: c.accessKeyId, secretAccessKey: c.secretAccessKey },
        region: 'us-east-1',
        service: 's3',
        sha256,
        uriEscapePath: false,
        applyChecksum: false,
      }));
    }
    this.maxSkewSeconds = maxSkewSeconds;
  }

  // request: {method, rawPath, rawQuery, headers (lower-case names), body (Buffer)};
  // expectedRegions: regions the credential scope may name, or null to accept any.
  // Resolves to the access key id, rejects with an S3Error.
  async verify(request, expectedRegions, now = new Date()) {
    const { headers } = request;
    const query = lowerKeys(parseQuery(request.rawQuery));
    if ('x-amz-signature' in query || 'x-amz-algorithm' in query || 'signature' in query) {
      throw new S3Error('AccessDenied', 'Query-string authentication is not supported by this server');
    }
    if (headers.authorization === undefined) throw new S3Error('AccessDenied', 'Access Denied');
    const auth = parseAuthorization(headers.authorization);
    const signer = this.signers.get(auth.accessKeyId);
    if (!signer) {
      throw new S3Error('InvalidAccessKeyId', undefined, { AWSAccessKeyId: auth.accessKeyId });
    }
    const signingDate = parseAmzDate(headers['x-amz-date']);
    if (!signingDate) throw new S3Error('AccessDenied', 'AWS authentication requires a valid Date or x-amz-date header');
    if (auth.date !== headers['x-amz-date'].slice(0, 8)) {
      throw malformed('Invalid credential date. Date is not the same as X-Amz-Date.');
    }
    if (auth.service !== 's3') throw malformed(`incorrect service "${auth.service}". This endpoint belongs to "s3".`);
    if (auth.terminal !== 'aws4_request') throw malformed('incorrect terminal. This endpoint uses "aws4_request".');
    if (expectedRegions && !expectedRegions.includes(auth.region)) {
      const err = malformed(`the region '${auth.region}' is wrong; expecting '${expectedRegions[0]}'`);
      err.detail = { Region: expectedRegions[0] };
      throw err;
    }
    if (this.maxSkewSeconds > 0 && Math.abs(now - signingDate) > this.maxSkewSeconds * 1000) {
      throw new S3Error('RequestTimeTooSkewed', undefined, {
        RequestTime: headers['x-amz-date'],
        ServerTime: now.toISOString(),
        MaxAllowedSkewMilliseconds: String(this.maxSkewSeconds * 1000),
      });
    }
    if (!auth.signedHeaders.includes('host')) throw malformed('the host header must be signed.');
    const unsigned = Object.keys(headers).filter((h) => h.startsWith('x-amz-') && !auth.signedHeaders.includes(h));
    if (unsigned.length > 0) {
      throw new S3Error('AccessDenied', 'There were headers present in the request which were not signed',
        { HeadersNotSigned: unsigned.join(', ') });
    }
    const payloadHash = headers['x-amz-content-sha256'];
    if (payloadHash === undefined) {
      throw new S3Error('InvalidRequest', 'Missing required header for this request: x-amz-content-sha256');
    }
    if (payloadHash.startsWith('STREAMING-')) {
      throw new S3Error('NotImplemented', 'Chunked (streaming) uploads are not supported by this server');
    }
    if (payloadHash !== 'UNSIGNED-PAYLOAD' && !/^[0-9a-f]{64}$/.test(payloadHash)) {
      throw new S3Error('InvalidArgument', 'x-amz-content-sha256 must be UNSIGNED-PAYLOAD or a valid sha256 value.');
    }

    const toSign = this.requestToSign(request, auth.signedHeaders);
    const options = {
      signingDate,
      signingRegion: auth.region,
      signingService: 's3',
      signableHeaders: new Set(auth.signedHeaders),
    };
    const signed = await signer.sign(toSign, options);
    const expected = /Signature=([0-9a-f]{64})/.exec(signed.headers.authorization)[1];
    if (!crypto.timingSafeEqual(Buffer.from(expected), Buffer.from(auth.signature))) {
      throw new S3Error('SignatureDoesNotMatch', undefined,
        await this.mismatchDetail(signer, toSign, options, auth, headers['x-amz-date']));
    }
    if (payloadHash !== 'UNSIGNED-PAYLOAD') {
      const actual = crypto.createHash('sha256').update(request.body).digest('hex');
      if (actual !== payloadHash) {
        throw new S3Error('XAmzContentSHA256Mismatch', undefined,
          { ClientComputedContentSHA256: payloadHash, S3ComputedContentSHA256: actual });
      }
    }
    return auth.accessKeyId;
  }

  // The request as the signer sees it: only the headers the client listed as signed.
  requestToSign(request, signedHeaders) {
    const headers = {};
    for (const name of signedHeaders) {
      if (request.headers[name] !== undefined) headers[name] = String(request.headers[name]);
    }
    const host = request.headers.host || '';
    return new HttpRequest({
      method: request.method,
      protocol: 'http:',
      hostname: host.replace(/:\d+$/, ''),
      path: canonicalPath(request.rawPath),
      query: parseQuery(request.rawQuery),
      headers,
      body: request.body.length > 0 ? request.body : undefined,
    });
  }

  // What S3 reports with a signature mismatch, so a client author can see the difference.
  async mismatchDetail(signer, toSign, options, auth, amzDate) {
    const prepared = prepareRequest(toSign);
    prepared.headers['x-amz-date'] = amzDate;
    const canonicalHeaders = getCanonicalHeaders(prepared, undefined, options.signableHeaders);
    const canonicalRequest = signer.createCanonicalRequest(prepared, canonicalHeaders,
      toSign.headers['x-amz-content-sha256'] || EMPTY_SHA256);
    const scope = `${auth.date}/${auth.region}/s3/aws4_request`;
    const stringToSign = await signer.createStringToSign(amzDate, scope, canonicalRequest, ALGORITHM);
    return {
      AWSAccessKeyId: auth.accessKeyId,
      StringToSign: stringToSign,
      SignatureProvided: auth.signature,
      CanonicalRequest: canonicalRequest,
    };
  }
}

function lowerKeys(object) {
  const out = {};
  for (const key of Object.keys(object)) out[key.toLowerCase()] = object[key];
  return out;
}

module.exports = { SignatureCheck, parseQuery };
