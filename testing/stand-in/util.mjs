// Small helpers shared by the route families.
import { createHash, randomBytes } from 'node:crypto';

export const token = (prefix, bytes = 18) =>
	`${prefix}_${randomBytes(bytes).toString('base64url')}`;

export const base64url = (buf) => Buffer.from(buf).toString('base64url');

export const sha256b64url = (text) => createHash('sha256').update(text).digest('base64url');

export function send(res, status, body, headers = {}) {
	if (body === undefined || body === null || status === 204) {
		res.writeHead(status, headers);
		res.end();
		return;
	}
	if (Buffer.isBuffer(body) || typeof body === 'string') {
		res.writeHead(status, { 'Content-Type': 'text/plain; charset=utf-8', ...headers });
		res.end(body);
		return;
	}
	res.writeHead(status, { 'Content-Type': 'application/json', ...headers });
	res.end(JSON.stringify(body));
}

export const apiError = (res, status, message) => send(res, status, { error: { message } });

export function readBody(req) {
	return new Promise((resolve, reject) => {
		const chunks = [];
		req.on('data', (c) => chunks.push(c));
		req.on('end', () => resolve(Buffer.concat(chunks)));
		req.on('error', reject);
	});
}

export function parseJson(buf) {
	try {
		return buf.length ? JSON.parse(buf.toString('utf8')) : {};
	} catch {
		return undefined;
	}
}

/** An unsigned identity token: the front end only decodes its middle part. */
export function idToken(claims) {
	const head = base64url(JSON.stringify({ alg: 'none', typ: 'JWT' }));
	return `${head}.${base64url(JSON.stringify(claims))}.`;
}

/** The person behind the request's bearer token, or null (the caller answers 401). */
export function bearerPerson(state, req) {
	const auth = req.headers.authorization ?? '';
	return auth.startsWith('Bearer ') ? state.bearer(auth.slice(7)) : null;
}
