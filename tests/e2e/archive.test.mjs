// The document archive in the real executables. The default build offers no
// archive: the screen shows only the unsupported text and no release host is
// asked anything. The build with a platform key (QUILO_ARCHIVE_APP) installs
// from a release host on this machine over https (the test CA), serving a
// manifest and packages signed here with the test signing key, with
// testing/fake-archivio as the engine; then a file is added through the GTK
// file chooser (typed with xdotool), the PDF opens in the viewer's frame, a
// question is answered by the stand-in `claude` and revealed, sync is switched
// on and off (each a restart of the engine), and "delete all" removes
// everything. Runs under scripts/with-display and scripts/with-keyring, with
// the stand-in servers on the test settings' ports.
import assert from 'node:assert/strict';
import { execFile, execFileSync } from 'node:child_process';
import { createHash, createPrivateKey, sign } from 'node:crypto';
import { createServer } from 'node:https';
import {
	chmod,
	copyFile,
	mkdir,
	mkdtemp,
	readFile,
	readdir,
	rm,
	stat,
	writeFile
} from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { promisify } from 'node:util';
import { startApp, writeAccountStore } from './lib/app.mjs';
import { waitFor } from './lib/webdriver.mjs';
import { makeTestCa } from './lib/test-ca.mjs';

const ROOT = resolve(import.meta.dirname, '../..');
const settings = JSON.parse(await readFile(join(ROOT, 'app-context/settings.test.json'), 'utf8'));
const signingKey = JSON.parse(
	await readFile(join(ROOT, 'app-context/release-test-signing-key.json'), 'utf8')
);
const API = settings.api_url;
const RELEASE_PORT = Number(process.env.QUILO_ARCHIVE_RELEASE_PORT || 8789);
const RELEASE = `https://localhost:${RELEASE_PORT}`;
const { start: startStandIn } = await import(join(ROOT, 'testing/stand-in/server.mjs'));
const run = promisify(execFile);

// Long steps: an install, an engine start and a Claude run under the sanitizers.
const LONG = { timeoutMs: 90_000 };
const ENGINE_VERSION = '0.3.0';
const PICK_TITLE = 'Choose the files to add to the archive';

let standIn;
let release;
let caFolder;
let testCa;
let work;

// ---- the release host: a manifest and packages signed at run time ----------

const sha256 = (bytes) => createHash('sha256').update(bytes).digest('hex');

// A minisign signature file (prehashed: Ed25519 over BLAKE2b-512), as the
// release tooling makes them, by the key whose public half the test context holds.
function minisign(bytes, file) {
	const key = createPrivateKey(signingKey.ed25519_private_key_pem);
	const keyId = Buffer.from(signingKey.key_id, 'hex');
	const digest = createHash('blake2b512').update(bytes).digest();
	const signature = sign(null, digest, key);
	const trusted = `timestamp:${Math.floor(Date.now() / 1000)}\tfile:${file}\tprehashed`;
	const global = sign(null, Buffer.concat([signature, Buffer.from(trusted)]), key);
	return [
		'untrusted comment: signature from minisign secret key',
		Buffer.concat([Buffer.from('ED'), keyId, signature]).toString('base64'),
		`trusted comment: ${trusted}`,
		global.toString('base64'),
		''
	].join('\n');
}

async function tarGz(folder, names) {
	const out = join(work, `${names[0]}-${Date.now()}.tar.gz`);
	await run('tar', ['-C', folder, '--owner=0', '--group=0', '-czf', out, ...names]);
	return readFile(out);
}

// The files the host serves and the paths it was asked for, in order.
async function startRelease() {
	const files = new Map();
	const asked = [];
	const put = (name, bytes) => {
		files.set(`/${name}`, bytes);
		return `${RELEASE}/${name}`;
	};
	const pack = (name, bytes) => ({
		url: put(name, bytes),
		signature: Buffer.from(minisign(bytes, name)).toString('base64'),
		size: bytes.length
	});
	const model = (name, bytes) => ({
		file: name,
		url: put(name, bytes),
		sha256: sha256(bytes),
		size: bytes.length
	});

	const engineFolder = join(work, 'engine');
	await mkdir(engineFolder);
	for (const name of ['quilo-archivio', 'engine.mjs'])
		await copyFile(join(ROOT, 'testing/fake-archivio', name), join(engineFolder, name));
	await chmod(join(engineFolder, 'quilo-archivio'), 0o755);
	const audioFolder = join(work, 'audio');
	await mkdir(audioFolder);
	await writeFile(join(audioFolder, 'transcriber'), '#!/bin/sh\n', { mode: 0o755 });

	// Big enough for the download to report its progress on the way.
	const embeddings = Buffer.alloc(4 << 20, 7);
	const manifest = {
		version: ENGINE_VERSION,
		packages: {
			'linux-x86_64': pack(
				'engine.tar.gz',
				await tarGz(engineFolder, ['quilo-archivio', 'engine.mjs'])
			)
		},
		models: [model('embeddings.bin', embeddings), model('reranker.bin', Buffer.from('reranker'))],
		audio: {
			packages: { 'linux-x86_64': pack('audio.tar.gz', await tarGz(audioFolder, ['transcriber'])) },
			model: model('speech.bin', Buffer.from('speech model'))
		},
		local: { model: model('local.gguf', Buffer.from('local model')), minRamGb: 1 }
	};
	put('archivio/manifest.json', Buffer.from(JSON.stringify(manifest)));

	const server = createServer(
		{
			cert: await readFile(join(caFolder, 'server.crt')),
			key: await readFile(join(caFolder, 'server.key'))
		},
		(req, res) => {
			asked.push(req.url);
			const body = files.get(req.url);
			if (!body) {
				res.writeHead(404).end();
				return;
			}
			res.writeHead(200, {
				'content-type': 'application/octet-stream',
				'content-length': body.length
			});
			// In parts, as a real host streams a large file.
			for (let at = 0; at < body.length; at += 65536) res.write(body.subarray(at, at + 65536));
			res.end();
		}
	);
	await new Promise((done, fail) =>
		server.once('error', fail).listen(RELEASE_PORT, '127.0.0.1', done)
	);
	return {
		asked,
		close: () => {
			server.closeAllConnections();
			return new Promise((done) => server.close(done));
		}
	};
}

// ---- a signed-in customer's private home --------------------------------------

async function customerHome(name) {
	const home = await mkdtemp(join(tmpdir(), `quilo-${name}-`));
	const folders = {
		HOME: home,
		XDG_DATA_HOME: join(home, '.local/share'),
		XDG_CONFIG_HOME: join(home, '.config'),
		XDG_CACHE_HOME: join(home, '.cache')
	};
	for (const folder of Object.values(folders)) await mkdir(folder, { recursive: true });
	const tokens = await (
		await fetch(`${API}/__test/session`, {
			method: 'POST',
			body: JSON.stringify({ email: 'anna@rossi.test' })
		})
	).json();
	const appData = join(folders.XDG_DATA_HOME, settings.bundle_id);
	await writeAccountStore(folders, settings.bundle_id, tokens);
	return { home, folders, archive: join(appData, 'archivio') };
}

// ---- the page ---------------------------------------------------------------

function pageHelpers(session) {
	const present = (selector) =>
		session.execute(`look for ${selector}`, (s) => !!document.querySelector(s), selector);
	const textOf = (selector) =>
		session.execute(
			`read ${selector}`,
			(s) => document.querySelector(s)?.innerText.trim() ?? null,
			selector
		);
	// Clicks the button inside `within` whose text or label is `name`.
	const press = (name, within = 'body') =>
		waitFor(`press "${name}"`, () =>
			session.execute(
				`press "${name}"`,
				(name, within) => {
					const scope = document.querySelector(within);
					const button = [...(scope?.querySelectorAll('button') ?? [])].find(
						(b) =>
							!b.disabled && (b.innerText.trim() === name || b.getAttribute('aria-label') === name)
					);
					button?.click();
					return !!button;
				},
				name,
				within
			)
		);
	return { present, textOf, press };
}

// Opens the customer app on the archive module, in English.
async function openArchive(session) {
	await session.execute('choose English', () => localStorage.setItem('quilo.locale', 'en'));
	await session.navigate('quilo://localhost/app');
	const { present } = pageHelpers(session);
	await waitFor('the archive module is listed', () => present('[data-module="ar-1"]'), LONG);
	await session.execute('open the archive module', () =>
		document.querySelector('[data-module="ar-1"]').click()
	);
	await waitFor('the archive screen', () => present('[data-testid="archive-screen"]'), LONG);
}

const releaseAsks = () => [
	...release.asked,
	...standIn.state.requests.map((r) => r.path).filter((p) => p.startsWith('/archivio/'))
];

before(async () => {
	work = await mkdtemp(join(tmpdir(), 'quilo-archive-e2e-'));
	testCa = await makeTestCa();
	caFolder = testCa.folder;
	standIn = await startStandIn({
		port: Number(new URL(settings.api_url).port),
		httpsPort: Number(new URL(settings.account_url).port),
		cert: join(caFolder, 'server.crt'),
		key: join(caFolder, 'server.key')
	});
	release = await startRelease();
});

after(async () => {
	await release?.close();
	await standIn?.close();
	await testCa?.remove();
	if (work) await rm(work, { recursive: true, force: true });
});

test('the default build shows only the unsupported text and asks no release host', async () => {
	const { folders } = await customerHome('archive-default');
	const app = await startApp({ env: folders });
	try {
		await openArchive(app.session);
		const { present, textOf } = pageHelpers(app.session);
		await waitFor('the unsupported text', () => present('[data-testid="archive-unsupported"]'));
		assert.equal(
			await textOf('[data-testid="archive-unsupported"]'),
			'For now the Archive works on Apple Silicon Macs and 64-bit Windows PCs.'
		);
		assert.equal(await present('[data-testid="archive-setup"]'), false);
		assert.equal(await present('[data-section="documents"]'), false);
		assert.deepEqual(releaseAsks(), []);
	} finally {
		await app.stop();
		await rm(folders.HOME, { recursive: true, force: true });
	}
});

describe('the build with the archive', () => {
	let app;
	let customer;
	let page;
	// The stand-in `claude` answers from a pipe the test writes once the run has started.
	let claudeLog;
	let claudeOut;
	let pdfPath;

	const inArchive = (...parts) => join(customer.archive, ...parts);
	const readText = (...parts) => readFile(inArchive(...parts), 'utf8');
	const exists = (path) =>
		stat(path).then(
			() => true,
			() => false
		);
	const engineRequests = async () =>
		(await readText('data/requests.log').catch(() => ''))
			.split('\n')
			.filter(Boolean)
			.map((line) => JSON.parse(line));
	const starts = async () =>
		(await readText('data/starts.log').catch(() => '')).split('\n').filter(Boolean).length;
	const alive = (pid) => {
		try {
			process.kill(pid, 0);
			return true;
		} catch {
			return false;
		}
	};
	const tab = (name) =>
		app.session.execute(
			`open the ${name} tab`,
			(name) => {
				const button = document.querySelector(`[data-section="${name}"]`);
				button?.click();
				return !!button;
			},
			name
		);

	before(async () => {
		if (!process.env.QUILO_ARCHIVE_APP)
			throw new Error('QUILO_ARCHIVE_APP must name the build with the archive (quilo_archive_app)');
		customer = await customerHome('archive');
		const bin = join(customer.home, '.local/bin');
		await mkdir(bin, { recursive: true });
		await copyFile(join(ROOT, 'testing/fake-claude/claude'), join(bin, 'claude'));
		await chmod(join(bin, 'claude'), 0o755);
		claudeLog = join(customer.home, 'claude-calls');
		claudeOut = join(customer.home, 'claude-out');
		execFileSync('mkfifo', [claudeOut]);
		// What the engine gives every document it reads: a summary, so no
		// automatic tagging run takes the stand-in tool's answer.
		await mkdir(inArchive('data'), { recursive: true });
		await writeFile(
			inArchive('data/fake-tags.json'),
			JSON.stringify({ tags: ['contratti'], summary: 'Il contratto di fornitura.' })
		);
		app = await startApp({
			binary: process.env.QUILO_ARCHIVE_APP,
			env: { ...customer.folders, FAKE_CLAUDE_LOG: claudeLog, FAKE_CLAUDE_OUT: claudeOut }
		});
		page = pageHelpers(app.session);
		await openArchive(app.session);
	});

	after(async () => {
		await app?.stop();
		if (customer) await rm(customer.home, { recursive: true, force: true });
	});

	test('installs from the https host to "ready" and starts the engine', async () => {
		await waitFor('the setup card', () => page.present('[data-testid="archive-setup"]'), LONG);
		assert.deepEqual(release.asked, [], 'nothing is fetched before the button');
		// Every setup stage and whether the progress bar showed, as the screen goes.
		await app.session.execute('watch the setup', () => {
			const screen = document.querySelector('[data-testid="archive-screen"]');
			window.__stages = [screen.dataset.setup];
			window.__progressSeen = false;
			new MutationObserver(() => {
				const stage = screen.dataset.setup;
				if (window.__stages.at(-1) !== stage) window.__stages.push(stage);
				if (document.querySelector('[data-testid="archive-progress"]'))
					window.__progressSeen = true;
			}).observe(screen, { attributes: true, childList: true, subtree: true });
		});
		await page.press('Download and set up the archive');
		await waitFor('the archive is ready', () => page.present('[data-setup="ready"]'), LONG);
		const watched = await app.session.execute('read the setup', () => ({
			stages: window.__stages,
			progress: window.__progressSeen
		}));
		assert.deepEqual(watched.stages, ['idle', 'installing', 'starting', 'ready']);
		assert.equal(watched.progress, true, 'the progress bar showed during the download');
		assert.equal(await page.present('[data-section="documents"]'), true);

		assert.deepEqual(release.asked, [
			'/archivio/manifest.json',
			'/engine.tar.gz',
			'/embeddings.bin',
			'/reranker.bin'
		]);
		assert.equal((await readText('engine/current')).trim(), ENGINE_VERSION);
		assert.equal(
			await readFile(join(ROOT, 'testing/fake-archivio/engine.mjs'), 'utf8'),
			await readText('engine', ENGINE_VERSION, 'engine.mjs')
		);
		assert.equal(await readText('models/ready'), 'embeddings.bin\nreranker.bin');
		const args = JSON.parse(await readText('data/args.json'));
		assert.deepEqual(args.slice(0, 4), ['serve', '--language', 'en', '--data']);
		assert.ok(!args.includes('--sync'));
		assert.equal(await starts(), 1);
		assert.ok(alive(Number(await readText('data/pid'))), 'the engine runs');
	});

	test('adds a PDF picked in the GTK file chooser, typed with xdotool', async () => {
		pdfPath = join(customer.home, 'contratto.pdf');
		await writeFile(pdfPath, minimalPdf('Contratto di fornitura'));
		await tab('documents');
		await waitFor('the documents tab', () => page.present('[data-testid="archive-documents"]'));
		await page.press('Add files', '[data-testid="archive-documents"]');
		await pickInChooser(PICK_TITLE, pdfPath);
		const row = '[data-testid="archive-row"][data-status="ready"]';
		await waitFor('the document is read', () => page.present(row), LONG).catch(async (error) => {
			const shown = await page.textOf('body');
			throw new Error(
				`${error.message}\npage: ${shown}\nengine: ${JSON.stringify(await engineRequests())}`
			);
		});
		assert.match(await page.textOf(row), /contratto\.pdf/);
		const added = (await engineRequests()).filter((r) => r.path.endsWith('/paths'));
		assert.equal(added.length, 1);
		assert.equal(added[0].path, '/api/notebooks/nb-1/paths');
		assert.deepEqual(JSON.parse(added[0].body).paths, [pdfPath]);
	});

	test('opens the PDF in the viewer: a blob: frame of type application/pdf', async () => {
		await app.session.execute('open the document', () =>
			document.querySelector('[data-testid="archive-row"] button').click()
		);
		await waitFor('the PDF frame', () =>
			page.present('[data-testid="archive-viewer"] iframe[data-testid="archive-pdf"]')
		);
		// The frame's document is WebKitGTK's own PDF viewer: a PDF document
		// holding the viewer's frame (of its own scheme, so not readable here).
		const frame = await waitFor('the PDF viewer in the frame', () =>
			app.session.execute('read the frame', () => {
				const frame = document.querySelector('[data-testid="archive-pdf"]');
				const doc = frame?.contentDocument;
				const viewer = doc?.querySelector('iframe')?.getAttribute('src') ?? '';
				if (!viewer.startsWith('webkit-pdfjs-viewer://')) return false;
				return { src: frame.src, url: doc.URL, type: doc.contentType, viewer };
			})
		);
		assert.match(frame.src, /^blob:quilo:\/\/localhost\/[0-9a-f-]{36}$/);
		assert.equal(frame.url, frame.src);
		assert.equal(frame.type, 'application/pdf');
		assert.match(frame.viewer, /^webkit-pdfjs-viewer:\/\/pdfjs\/web\/viewer\.html/);
		const served = (await engineRequests()).filter((r) => r.path.endsWith('/file'));
		assert.deepEqual(
			served.map((r) => r.path),
			['/api/documents/doc-1/file']
		);
		await page.press('Close', '[data-testid="archive-viewer"]');
		await waitFor(
			'the viewer is closed',
			async () => !(await page.present('[data-testid="archive-viewer"]'))
		);
	});

	test('answers a question through the stand-in claude, anonymised and revealed', async () => {
		const question = 'Chi firma il contratto?';
		await tab('ask');
		await waitFor('the question field', () => page.present('[data-testid="archive-ask"] textarea'));
		await app.session.execute(
			'type the question',
			(text) => {
				const field = document.querySelector('[data-testid="archive-ask"] textarea');
				field.value = text;
				field.dispatchEvent(new Event('input', { bubbles: true }));
			},
			question
		);
		await page.press('Send', '[data-testid="archive-ask"]');

		// The run as the tool got it: its command line, then (once its input
		// is read) the prompt.
		const call = await waitFor(
			'claude is run',
			async () => {
				for (const name of await readdir(claudeLog).catch(() => [])) {
					if (!name.endsWith('.args')) continue;
					const args = (await readFile(join(claudeLog, name), 'utf8')).split('\0');
					if (args[0] === '-p') return { base: join(claudeLog, name.slice(0, -5)), args };
				}
				return false;
			},
			LONG
		);
		const option = (name) => call.args[call.args.indexOf(name) + 1];
		assert.equal(option('--model'), 'haiku');
		const server = JSON.parse(option('--mcp-config')).mcpServers.archivio;
		assert.equal(server.command, inArchive('engine', ENGINE_VERSION, 'quilo-archivio'));
		const serverOption = (name) => server.args[server.args.indexOf(name) + 1];
		assert.equal(server.args[0], 'mcp');
		assert.equal(await readFile(serverOption('--anon-terms'), 'utf8'), 'Progetto Aurora');

		// What the engine's MCP server does while Claude searches: it hides the
		// names in the passages and keeps the map beside the conversation.
		await writeFile(
			serverOption('--anon-map'),
			JSON.stringify({
				entries: [
					{ token: '[PERSONA_1]', real: 'Mario Rossi' },
					{ token: '[RISERVATO_1]', real: 'Progetto Aurora' }
				]
			})
		);
		const lines = [
			{
				type: 'assistant',
				message: {
					content: [
						{
							type: 'tool_use',
							name: 'mcp__archivio__cerca_archivio',
							input: { query: 'firma contratto' }
						}
					]
				}
			},
			{
				type: 'result',
				subtype: 'success',
				is_error: false,
				result: 'Il contratto lo firma **[PERSONA_1]** per [RISERVATO_1].'
			}
		];
		await writeFile(claudeOut, lines.map((l) => JSON.stringify(l) + '\n').join(''));

		const turn = '[data-testid="archive-turn"]:last-child';
		await waitFor('the answer', () => page.present(`${turn} [data-testid="archive-answer"]`), LONG);
		assert.equal(
			await page.textOf(`${turn} [data-testid="archive-answer"]`),
			'Il contratto lo firma Mario Rossi per Progetto Aurora.'
		);
		assert.equal(
			await page.textOf(`${turn} [data-testid="archive-step"]`),
			'Search: firma contratto'
		);
		assert.match(
			await page.textOf(`${turn} [data-testid="archive-answer-meta"]`),
			/Haiku 5\.5 · .*2 items hidden from Claude/
		);
		assert.match(await readFile(`${call.base}.stdin`, 'utf8'), /^Chi firma il contratto\?\n/);
		const env = (await readFile(`${call.base}.env`, 'utf8')).split('\0');
		assert.ok(
			env.some((entry) => /^QUILO_ARCHIVIO_TOKEN=[0-9a-f]{48}$/.test(entry)),
			'the engine token reaches the tool'
		);
	});

	test('switching sync on and off restarts the engine each time', async () => {
		await tab('documents');
		await page.press('Settings', '[data-testid="archive-documents"]');
		const sync = '[data-testid="archive-settings"] [data-testid="settings-sync"]';
		await waitFor('the settings', () => page.present(sync));
		for (const on of [true, false]) {
			const pid = Number(await readText('data/pid'));
			const count = await starts();
			await page.press(on ? 'Switch sync on' : 'Switch sync off', sync);
			await waitFor(
				'the engine started again',
				async () => (await starts()) === count + 1 && Number(await readText('data/pid')) !== pid,
				LONG
			);
			await waitFor('the engine before has ended', () => !alive(pid));
			const args = JSON.parse(await readText('data/args.json'));
			assert.equal(args.includes('--sync'), on);
			assert.equal(await exists(inArchive('data/sync-on')), on);
			if (on) {
				assert.equal(args[args.indexOf('--sync') + 1], inArchive('data/sync'));
				await waitFor('the sync state', async () =>
					/On for this computer\. Documents in line: 1\./.test(await page.textOf(sync))
				);
			} else {
				await waitFor('sync is off', async () => /Switch sync on/.test(await page.textOf(sync)));
			}
			await waitFor('the archive is ready again', () => page.present('[data-setup="ready"]'), LONG);
		}
		assert.equal(await starts(), 3);
	});

	test('"delete all" stops the engine and removes the engine, models and data', async () => {
		const pid = Number(await readText('data/pid'));
		const asked = release.asked.length;
		await page.press('Remove and delete everything', '[data-testid="archive-settings"]');
		await waitFor(
			'the setup card again',
			() => page.present('[data-testid="archive-setup"]'),
			LONG
		);
		await waitFor('the engine has ended', () => !alive(pid));
		for (const name of ['engine', 'models', 'audio', 'data', 'anon'])
			assert.equal(await exists(inArchive(name)), false, `${name} is gone`);
		assert.equal(await page.present('[data-section="documents"]'), false);
		assert.equal(release.asked.length, asked, 'nothing more is downloaded');
	});
});

const dialogShown = (title) =>
	run('xdotool', ['search', '--onlyvisible', '--name', `^${title}$`]).then(
		({ stdout }) => stdout.trim().split('\n')[0] || false,
		() => false
	);

// Picks `path` in the GTK file chooser titled `title` the way a user does:
// the location field (ctrl+L), the path typed, Enter. Keys sent before the
// dialog takes input are lost, so the typing is done again (over the field's
// whole text) until the dialog closes.
async function pickInChooser(title, path) {
	await waitFor('the file chooser is shown', () => dialogShown(title), { timeoutMs: 30_000 });
	await waitFor(
		'the file chooser takes the path',
		async () => {
			const dialog = await dialogShown(title);
			if (!dialog) return true;
			const key = (...keys) => run('xdotool', ['key', '--clearmodifiers', ...keys]);
			await run('xdotool', ['windowfocus', '--sync', dialog]);
			await key('ctrl+l');
			await key('ctrl+a');
			await run('xdotool', ['type', '--clearmodifiers', '--delay', '10', path]);
			await key('Return');
			// The dialog closes on its own once it has the path.
			return waitFor('the file chooser closes', async () => !(await dialogShown(title)), {
				timeoutMs: 5_000
			}).catch(() => false);
		},
		{ timeoutMs: 60_000 }
	);
}

// A one-page PDF with `text` on it, its cross-reference table exact.
function minimalPdf(text) {
	const stream = `BT /F1 24 Tf 72 700 Td (${text}) Tj ET`;
	const objects = [
		'<< /Type /Catalog /Pages 2 0 R >>',
		'<< /Type /Pages /Kids [3 0 R] /Count 1 >>',
		'<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R /Resources << /Font << /F1 5 0 R >> >> >>',
		`<< /Length ${stream.length} >>\nstream\n${stream}\nendstream`,
		'<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>'
	];
	let out = '%PDF-1.4\n';
	const offsets = [];
	objects.forEach((body, i) => {
		offsets.push(out.length);
		out += `${i + 1} 0 obj\n${body}\nendobj\n`;
	});
	const xref = out.length;
	out += `xref\n0 ${objects.length + 1}\n0000000000 65535 f \n`;
	for (const offset of offsets) out += `${String(offset).padStart(10, '0')} 00000 n \n`;
	out += `trailer\n<< /Size ${objects.length + 1} /Root 1 0 R >>\nstartxref\n${xref}\n%%EOF\n`;
	return Buffer.from(out, 'latin1');
}
