// The team key's cryptography in WebKitGTK, the webview the app runs in: a key
// made there (ECDH P-256 generated, PKCS#8 exported, PBKDF2 at 600,000
// iterations, AES-GCM, re-imported non-extractable for deriving bits) opens in
// Node, and a key Node wraps opens there. The very module the console uses is
// bundled for both sides. WebKitGTK's own MiniBrowser is driven through
// WebKitWebDriver on a page of 127.0.0.1 (a secure context, as the app's
// scheme is). Prints the time of one unwrap at 600,000 iterations there.
//
//   scripts/with-display node --test tests/e2e/team-key-webkit.test.mjs
import assert from 'node:assert/strict';
import { webcrypto } from 'node:crypto';
import { mkdtemp, readFile, rm } from 'node:fs/promises';
import { createServer } from 'node:http';
import { createRequire } from 'node:module';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { after, before, test } from 'node:test';
import { pathToFileURL } from 'node:url';
import { Driver } from './lib/webdriver.mjs';

const ROOT = resolve(import.meta.dirname, '../..');
const MINIBROWSER = '/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser';
const SOURCE = join(ROOT, 'frontend/src/lib/console/team-key-crypto.ts');
const esbuild = createRequire(join(ROOT, 'frontend/package.json'))('esbuild');
const PASSPHRASE = 'Passphrase del team è lunga';

let folder;
let server;
let driver;
let session;
let node; // the module, bundled for Node

before(async () => {
	folder = await mkdtemp(join(tmpdir(), 'quilo-team-key-'));
	await esbuild.build({
		entryPoints: [SOURCE],
		bundle: true,
		format: 'iife',
		globalName: 'teamKey',
		outfile: join(folder, 'team-key.js')
	});
	await esbuild.build({
		entryPoints: [SOURCE],
		bundle: true,
		format: 'esm',
		platform: 'node',
		outfile: join(folder, 'team-key.mjs')
	});
	node = await import(pathToFileURL(join(folder, 'team-key.mjs')).href);
	const script = await readFile(join(folder, 'team-key.js'));
	server = createServer((req, res) => {
		if (req.url === '/team-key.js') {
			res.writeHead(200, { 'Content-Type': 'text/javascript' });
			return res.end(script);
		}
		res.writeHead(200, { 'Content-Type': 'text/html; charset=utf-8' });
		res.end(
			'<!doctype html><meta charset="utf-8"><script src="/team-key.js"></script><p>team key</p>'
		);
	});
	await new Promise((ok) => server.listen(0, '127.0.0.1', ok));
	driver = await Driver.start();
	session = await driver.session(MINIBROWSER, ['--automation']);
	await session.setTimeouts(120_000);
	await session.navigate(`http://127.0.0.1:${server.address().port}/`);
});

after(async () => {
	await session?.close();
	await driver?.stop();
	await new Promise((ok) => (server ? server.close(ok) : ok()));
	if (folder) await rm(folder, { recursive: true, force: true });
});

const nodeCrypto = {
	subtle: webcrypto.subtle,
	random: (bytes) => webcrypto.getRandomValues(bytes)
};
const ECDH = { name: 'ECDH', namedCurve: 'P-256' };

/** A one-time pair standing for a client that seals a credential. */
async function sender() {
	const pair = await webcrypto.subtle.generateKey(ECDH, true, ['deriveBits']);
	return { pair, jwk: await webcrypto.subtle.exportKey('jwk', pair.publicKey) };
}
const hex = (buffer) => Buffer.from(buffer).toString('hex');
async function clientSide(client, teamPublic) {
	const key = await webcrypto.subtle.importKey('jwk', teamPublic, ECDH, false, []);
	return hex(
		await webcrypto.subtle.deriveBits({ name: 'ECDH', public: key }, client.pair.privateKey, 256)
	);
}

test('WebKitGTK is in a secure context with web cryptography', async () => {
	const answer = await session.execute('read the page', () => ({
		secure: window.isSecureContext,
		subtle: !!crypto.subtle,
		module: typeof window.teamKey?.makeTeamKey,
		agent: navigator.userAgent
	}));
	assert.deepEqual([answer.secure, answer.subtle, answer.module], [true, true, 'function']);
});

test('a key made in WebKitGTK opens in Node', async () => {
	const client = await sender();
	const made = await session.run(
		'make a team key in WebKitGTK',
		async (passphrase, clientJwk) => {
			const deps = window.teamKey.platformCrypto();
			const key = await window.teamKey.makeTeamKey(deps, passphrase);
			const ecdh = { name: 'ECDH', namedCurve: 'P-256' };
			const clientKey = await crypto.subtle.importKey('jwk', clientJwk, ecdh, false, []);
			const bits = await crypto.subtle.deriveBits(
				{ name: 'ECDH', public: clientKey },
				key.privateKey,
				256
			);
			let exportable = true;
			try {
				await crypto.subtle.exportKey('pkcs8', key.privateKey);
			} catch {
				exportable = false;
			}
			return {
				publicKey: key.publicKey,
				wrapped: key.wrapped,
				extractable: key.privateKey.extractable,
				usages: key.privateKey.usages,
				exportable,
				bits: Array.from(new Uint8Array(bits), (b) => b.toString(16).padStart(2, '0')).join('')
			};
		},
		PASSPHRASE,
		client.jwk
	);
	assert.equal(made.rejected, undefined, made.rejected);
	const key = made.value;
	assert.deepEqual([key.extractable, key.usages, key.exportable], [false, ['deriveBits'], false]);
	assert.equal(key.wrapped.iterations, 600_000);
	assert.equal(node.fromBase64(key.wrapped.salt).length, 16);
	assert.equal(node.fromBase64(key.wrapped.iv).length, 12);
	// The client's side of the secret matches what the key made in WebKitGTK derives.
	const expected = await clientSide(client, key.publicKey);
	assert.equal(key.bits, expected);
	// Node opens the wrapping with the same passphrase (decomposed accents too).
	const opened = await node.unwrapTeamKey(nodeCrypto, key.wrapped, PASSPHRASE.normalize('NFD'));
	assert.equal(opened.ok, true);
	const bits = await webcrypto.subtle.deriveBits(
		{ name: 'ECDH', public: client.pair.publicKey },
		opened.key,
		256
	);
	assert.equal(hex(bits), expected);
	const wrong = await node.unwrapTeamKey(nodeCrypto, key.wrapped, 'not the passphrase');
	assert.deepEqual(wrong, { ok: false, reason: 'no-open' });
});

test('a key wrapped in Node opens in WebKitGTK; one unwrap at 600,000 iterations timed', async () => {
	const client = await sender();
	const made = await node.makeTeamKey(nodeCrypto, PASSPHRASE);
	const expected = await clientSide(client, made.publicKey);
	const answer = await session.run(
		'unwrap in WebKitGTK',
		async (wrapped, passphrase, clientJwk) => {
			const deps = window.teamKey.platformCrypto();
			const started = performance.now();
			const opened = await window.teamKey.unwrapTeamKey(deps, wrapped, passphrase);
			const ms = performance.now() - started;
			if (!opened.ok) return { ok: false, reason: opened.reason };
			const ecdh = { name: 'ECDH', namedCurve: 'P-256' };
			const clientKey = await crypto.subtle.importKey('jwk', clientJwk, ecdh, false, []);
			const bits = await crypto.subtle.deriveBits(
				{ name: 'ECDH', public: clientKey },
				opened.key,
				256
			);
			const refused = await window.teamKey.unwrapTeamKey(
				deps,
				{ ...wrapped, iterations: 4294967295 },
				passphrase
			);
			return {
				ok: true,
				ms,
				extractable: opened.key.extractable,
				refused: refused.reason,
				bits: Array.from(new Uint8Array(bits), (b) => b.toString(16).padStart(2, '0')).join('')
			};
		},
		made.wrapped,
		PASSPHRASE,
		client.jwk
	);
	assert.equal(answer.rejected, undefined, answer.rejected);
	assert.equal(answer.value.ok, true, JSON.stringify(answer.value));
	assert.equal(answer.value.extractable, false);
	assert.equal(answer.value.bits, expected);
	assert.equal(answer.value.refused, 'iterations');
	console.log(`unwrap at 600,000 PBKDF2 iterations in WebKitGTK: ${answer.value.ms.toFixed(0)} ms`);
});
