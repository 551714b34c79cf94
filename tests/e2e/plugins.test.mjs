// The plug-ins in the real app, called from its start page as the front end
// calls them: the file-system plug-in on the JSON stores and the call
// recorder's files, the HTTP plug-in against a local server on the one plain
// HTTP address its scope admits, and the refusals at the scope edges.
import assert from 'node:assert/strict';
import { readFile, stat, writeFile } from 'node:fs/promises';
import { createServer } from 'node:http';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { callInPage, startApp } from './lib/app.mjs';

const API_PORT = 8787;
let app;
let appData;
let server;
const seen = [];

before(async () => {
	server = createServer((request, response) => {
		const chunks = [];
		request.on('data', (chunk) => chunks.push(chunk));
		request.on('end', () => {
			const body = Buffer.concat(chunks);
			seen.push({ method: request.method, url: request.url, headers: request.headers, body });
			response.writeHead(request.url === '/missing' ? 404 : 200, {
				'Content-Type': 'application/octet-stream',
				'X-Echo-Method': request.method
			});
			response.end(body);
		});
	});
	await new Promise((resolve) => server.listen(API_PORT, 'localhost', resolve));
	app = await startApp();
	const resolved = await callInPage(
		app.session,
		'resolve the app data folder',
		'plugin:path|resolve_directory',
		{
			directory: 'AppData',
			path: ''
		}
	);
	assert.equal(resolved.status, 200, JSON.stringify(resolved));
	appData = resolved.json;
});
after(async () => {
	await app?.stop();
	await new Promise((resolve) => server?.close(resolve));
});

const fs = (step, command, body, headers) =>
	callInPage(app.session, step, `plugin:fs|${command}`, body, headers);

describe('file system', () => {
	test('a JSON store is written, renamed into place and read back, private to the user', async () => {
		const base = { baseDir: 'AppData' };
		assert.equal(
			(await fs('make the stores folder', 'mkdir', { path: 'stores', recursive: true, ...base }))
				.status,
			200
		);
		const wrote = await fs('write the temporary file', 'write_text_file', {
			path: 'stores/e2e.json.tmp',
			data: '{\n  "company": "Bottega"\n}',
			...base
		});
		assert.equal(wrote.status, 200, JSON.stringify(wrote));
		const renamed = await fs('rename it over the store', 'rename', {
			oldPath: 'stores/e2e.json.tmp',
			newPath: 'stores/e2e.json',
			...base
		});
		assert.equal(renamed.status, 200, JSON.stringify(renamed));
		const read = await fs('read the store', 'read_text_file', { path: 'stores/e2e.json', ...base });
		assert.deepEqual(JSON.parse(read.json), { company: 'Bottega' });
		assert.equal((await stat(join(appData, 'stores', 'e2e.json'))).mode & 0o777, 0o600);
		assert.equal((await stat(join(appData, 'stores'))).mode & 0o777, 0o700);
	});

	test('recorder chunks are appended as raw bytes', async () => {
		await fs('make the calls folder', 'mkdir', {
			path: 'calls',
			recursive: true,
			baseDir: 'AppData'
		});
		for (const chunk of [
			[0, 1, 2],
			[250, 255]
		]) {
			const wrote = await fs('append a chunk', 'write_file', chunk, {
				'x-path': encodeURIComponent('calls/call-1.audio.m4a'),
				'x-base-dir': 'AppData',
				'x-append': 'true'
			});
			assert.equal(wrote.status, 200, JSON.stringify(wrote));
		}
		assert.deepEqual(
			[...(await readFile(join(appData, 'calls', 'call-1.audio.m4a')))],
			[0, 1, 2, 250, 255]
		);
	});

	test('paths outside the scope are refused', async () => {
		await writeFile(join(app.home, 'private.txt'), 'not for pages');
		const cases = [
			[
				'a file in the home folder',
				'read_text_file',
				{ path: join(app.home, 'private.txt') },
				`path not allowed on the configured scope: ${join(app.home, 'private.txt')}`
			],
			[
				'an escape with ..',
				'read_text_file',
				{ path: '../../../private.txt', baseDir: 'AppData' },
				`the path must not contain "..": ${appData}/../../../private.txt`
			],
			[
				'a write outside the stores and calls',
				'write_text_file',
				{ path: 'settings.json', data: 'x', baseDir: 'AppData' },
				`path not allowed on the configured scope: ${join(appData, 'settings.json')}`
			]
		];
		for (const [name, command, body, text] of cases) {
			const answer = await fs(name, command, body);
			assert.equal(answer.status, 400, name);
			assert.equal(answer.text, text, name);
		}
	});
});

// One request through the HTTP plug-in's three steps, from the page.
async function pluginFetch(step, url, method, bytes, headers = []) {
	const started = await callInPage(app.session, `${step}: fetch`, 'plugin:http|fetch', bytes, {
		'x-method': method,
		'x-url': encodeURIComponent(url),
		'x-headers': encodeURIComponent(JSON.stringify(headers))
	});
	if (started.status !== 200) return { refused: started.text };
	const { rid } = started.json;
	const head = await callInPage(app.session, `${step}: head`, 'plugin:http|fetch_send', { rid });
	const body = await callInPage(app.session, `${step}: body`, 'plugin:http|fetch_read_body', {
		rid
	});
	return { head: head.json, bytes: body.bytes };
}

describe('HTTP', () => {
	test('binary bodies travel both ways with headers and statuses', async () => {
		const bytes = Array.from({ length: 70000 }, (_, i) => (i * 31) & 0xff);
		const answer = await pluginFetch(
			'post bytes',
			`http://localhost:${API_PORT}/echo`,
			'POST',
			bytes,
			[['Authorization', 'Bearer e2e']]
		);
		assert.equal(answer.head.status, 200);
		assert.ok(
			answer.head.headers.some(
				([name, value]) => name.toLowerCase() === 'x-echo-method' && value === 'POST'
			)
		);
		assert.deepEqual(answer.bytes, bytes);
		// The app makes requests of its own to this port; the test's is the echo.
		const request = seen.findLast((one) => one.url === '/echo' && one.method === 'POST');
		assert.equal(request.headers.authorization, 'Bearer e2e');
		assert.deepEqual([...request.body], bytes);

		const missing = await pluginFetch(
			'a missing page',
			`http://localhost:${API_PORT}/missing`,
			'GET',
			[]
		);
		assert.equal(missing.head.status, 404);
	});

	test('URLs outside the scope are refused before any request', async () => {
		const echoes = () => seen.filter((one) => one.url === '/echo').length;
		const before = echoes();
		for (const url of [
			`http://127.0.0.1:${API_PORT}/echo`,
			'http://localhost:8788/echo',
			'file:///etc/passwd'
		]) {
			const answer = await pluginFetch(`refuse ${url}`, url, 'GET', []);
			assert.equal(answer.refused, `url not allowed on the configured scope: ${url}`);
		}
		assert.equal(echoes(), before);
	});
});

describe('operating system', () => {
	test('the platform and its version', async () => {
		const platform = await callInPage(app.session, 'read the platform', 'plugin:os|platform', {});
		assert.equal(platform.json, 'linux');
		const version = await callInPage(app.session, 'read the version', 'plugin:os|version', {});
		assert.equal(version.status, 200, JSON.stringify(version));
		assert.ok(version.json.length > 0);
	});
});

describe('capability', () => {
	test('commands the capability does not grant are refused', async () => {
		for (const command of [
			'plugin:dialog|message',
			'plugin:os|arch',
			'plugin:fs|write_file_anywhere'
		]) {
			const answer = await callInPage(app.session, `call ${command}`, command, {});
			assert.equal(answer.status, 400, command);
			assert.equal(answer.text, `${command} not allowed on window "main"`, command);
		}
	});
});
