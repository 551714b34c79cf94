// A module's files block in the real executable: a download lands in
// Downloads under its safe name and "Show" reaches the file manager on the
// bus; an image upload goes through the core's optimize_image and reaches the
// server as WebP; a PDF is drawn in the viewer's frame by WebKit's own viewer
// (its pixels read back); "open with an app" of a shell script reveals it in
// the file manager and never runs it, although the desktop's default handler
// of shell scripts would; a Word file whose theme colour carries CSS keeps
// that CSS in its frame under the app's own policy, the picture the CSS asks
// for is never requested, its link opens the browser and no script runs in
// its frame. Runs under scripts/with-display and scripts/with-keyring.
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { access, chmod, readFile, writeFile } from 'node:fs/promises';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import { promisify } from 'node:util';
import { pathToFileURL } from 'node:url';
import {
	defaultHandler,
	FRESH_SHOW,
	ROOT,
	settings,
	startCustomerWorld,
	webpSize
} from './lib/customer-world.mjs';
import { startFileManager } from './lib/file-manager.mjs';
import { readPng, shareOf } from './lib/png.mjs';
import { waitFor } from './lib/webdriver.mjs';

const { seedModule, putFile } = await import(join(ROOT, 'testing/stand-in/routes/blocks.mjs'));
const {
	appStyles,
	hostileDocx,
	HOSTILE_DOCX_BANNER,
	HOSTILE_DOCX_LINK,
	HOSTILE_DOCX_TEXT,
	scriptInFrame
} = await import(join(ROOT, 'tests/frontend/lib/hostile-docx.mjs'));

const INSTANCE = 'fi-1';
const FILES = `42/${INSTANCE}/files`;
// The colour the PDF's one page is filled with.
const PAGE_RGB = [0, 153, 102];

/** A one-page PDF whose page is filled with `rgb`. */
function solidPdf([r, g, b]) {
	const content = `${[r, g, b].map((v) => (v / 255).toFixed(3)).join(' ')} rg 0 0 595 842 re f`;
	const objects = [
		'<< /Type /Catalog /Pages 2 0 R >>',
		'<< /Type /Pages /Kids [3 0 R] /Count 1 >>',
		'<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents 4 0 R >>',
		`<< /Length ${content.length} >>\nstream\n${content}\nendstream`
	];
	let out = '%PDF-1.4\n';
	const offsets = objects.map((body, i) => {
		const at = out.length;
		out += `${i + 1} 0 obj\n${body}\nendobj\n`;
		return at;
	});
	const xref = out.length;
	out += `xref\n0 ${objects.length + 1}\n0000000000 65535 f \n`;
	for (const at of offsets) out += `${String(at).padStart(10, '0')} 00000 n \n`;
	out += `trailer\n<< /Size ${objects.length + 1} /Root 1 0 R >>\nstartxref\n${xref}\n%%EOF\n`;
	return Buffer.from(out, 'latin1');
}

const entries = [
	{ id: 'f-doc', name: '../piano: marzo/2024?.txt', type: 'text/plain' },
	{ id: 'f-pdf', name: 'offerta.pdf', type: 'application/pdf' },
	{ id: 'f-sh', name: 'pulizia.sh', type: 'application/x-sh' },
	{
		id: 'f-word',
		name: 'offerta-stile.docx',
		type: 'application/vnd.openxmlformats-officedocument.wordprocessingml.document'
	}
];
// On the stand-in's HTTPS port, whose certificate the app trusts: a request
// for it would arrive and be recorded.
const BEACON = `${settings.account_url}/beacon/pixel.png`;

let world;
let fileManager;
// What the shell script would write if anything ran it.
let marker;

before(async () => {
	const word = await hostileDocx(BEACON);
	fileManager = await startFileManager();
	world = await startCustomerWorld({
		seed: (state) => {
			state.company('42').imageSettings = { enabled: true, maxSide: 800, quality: 80 };
			const block = { key: 'files', type: 'files', title: { it: 'File', en: 'Files' } };
			seedModule(state, {
				instance: INSTANCE,
				blocks: [{ ...block, visibility: 'client_write' }],
				items: {
					files: entries.map(({ id, name, type }) => ({
						id,
						data: { name, type, size: 0, folder: null, version: 1 }
					}))
				}
			});
			putFile(state, FILES, 'f-doc', { bytes: 'piano di marzo\n', type: 'text/plain' });
			putFile(state, FILES, 'f-pdf', { bytes: solidPdf(PAGE_RGB), type: 'application/pdf' });
			putFile(state, FILES, 'f-word', { bytes: word, type: entries[3].type });
		},
		// The desktop runs shell scripts it is asked to open: only the app's
		// own check can keep the script below from running. Its browser
		// records the addresses it is asked to open.
		prepare: async (home, folders) => {
			await defaultHandler(folders, 'script-runner', '/bin/sh %f', ['application/x-shellscript']);
			const browser = join(home, 'browser');
			await writeFile(browser, `#!/bin/sh\necho "$1" >> '${join(home, 'browsed')}'\n`);
			await chmod(browser, 0o755);
			await defaultHandler(folders, 'url-recorder', `${browser} %u`, ['x-scheme-handler/https']);
		}
	});
	marker = join(world.home, 'script-ran');
	const script = `#!/bin/sh\ntouch '${marker}'\n`;
	putFile(world.standIn.state, FILES, 'f-sh', { bytes: script, type: 'application/x-sh' });

	await waitFor('the module is listed', () => world.present(`[data-module="${INSTANCE}"]`), {
		timeoutMs: 60_000
	});
	await world.click('open the module', `[data-module="${INSTANCE}"]`);
	await world.press('show the files', '[data-section="files"]');
	await waitFor('the files are listed', () => world.present('[data-testid="file-row"]'));
});

after(async () => {
	await world?.stop();
	await fileManager?.close();
});

const row = (id) => `[data-testid="file-row"][data-id="${id}"]`;

test('a download lands in Downloads under its safe name and "Show" reaches the file manager', async () => {
	await world.markNotices();
	await world.press('download the file', `${row('f-doc')} [data-testid="file-download"]`);
	const name = '_piano_ marzo_2024_.txt';
	const path = join(world.downloadsFolder, name);
	await waitFor('the notice offers "Show"', () => world.present(FRESH_SHOW));
	assert.deepEqual(await world.downloads(), [name]);
	assert.equal(await readFile(path, 'utf8'), 'piano di marzo\n');

	await world.click('press "Show"', FRESH_SHOW);
	await waitFor('the file manager was asked to show the file', () => fileManager.shown.length > 0);
	assert.deepEqual(fileManager.shown, [pathToFileURL(path).href]);
	assert.equal(await world.opened(), '', 'no folder opened in its place');
});

test('an image upload passes optimize_image and reaches the server as WebP', async () => {
	const state = world.standIn.state;
	const chosen = await world.session.run('choose a 1600 x 1200 PNG', async () => {
		const canvas = document.createElement('canvas');
		canvas.width = 1600;
		canvas.height = 1200;
		const g = canvas.getContext('2d');
		g.fillStyle = '#d04020';
		g.fillRect(0, 0, 1600, 1200);
		const blob = await new Promise((r) => canvas.toBlob(r, 'image/png'));
		const input = document.querySelector('[data-testid="file-picker"]');
		const list = new DataTransfer();
		list.items.add(new File([blob], 'cantiere.png', { type: 'image/png' }));
		input.files = list.files;
		input.dispatchEvent(new Event('change', { bubbles: true }));
		return blob.size;
	});
	assert.ok(chosen.value > 0, JSON.stringify(chosen));
	const upload = await waitFor('the upload reached the server', () =>
		state.blocks.uploads.find((u) => u.path === FILES)
	);
	assert.equal(upload.name, 'cantiere.webp');
	assert.equal(upload.type, 'image/webp');
	assert.equal(upload.original, false);
	const item = state.blocks.items.get(FILES).find((i) => i.data.name === 'cantiere.webp');
	const stored = state.blocks.files.get(`${FILES}/${item.id}`).get(1).bytes;
	// The company's settings: the largest side at most 800 px.
	assert.deepEqual(webpSize(stored), [800, 600]);
	assert.equal(stored.length, upload.size);
	await waitFor('the new file is listed', () => world.present(row(item.id)));
});

test("a PDF is drawn in the viewer's frame", async () => {
	await world.press('open the PDF', `${row('f-pdf')} button`);
	await waitFor('the frame is shown', () => world.present('[data-testid="viewer-pdf"]'));
	// WebKit's viewer draws the page a moment after the frame loads: look
	// until a good part of the frame shows the page's colour.
	const share = await waitFor(
		'the page is drawn in the frame',
		async () => {
			const image = readPng(await world.session.elementScreenshot('[data-testid="viewer-pdf"]'));
			const part = shareOf(image, PAGE_RGB);
			return part > 0.2 ? part : undefined;
		},
		{ timeoutMs: 30_000, intervalMs: 250 }
	);
	assert.ok(share > 0.2);
	await world.click('close the viewer', '[data-testid="file-viewer"] > button:last-child');
	await waitFor(
		'the viewer is closed',
		async () => !(await world.present('[data-testid="file-viewer"]'))
	);
});

test('"open with an app" of a shell script reveals it and does not run it', async () => {
	// The desktop's handler runs a script given to it: shown on a copy first.
	const control = join(world.home, 'control.sh');
	const controlMarker = join(world.home, 'control-ran');
	await writeFile(control, `#!/bin/sh\ntouch '${controlMarker}'\n`);
	await chmod(control, 0o644);
	await promisify(execFile)('gio', ['open', control], {
		env: {
			...process.env,
			HOME: world.home,
			XDG_DATA_HOME: join(world.home, '.local/share'),
			XDG_CONFIG_HOME: join(world.home, '.config')
		}
	});
	await waitFor('the default handler runs a script', () => access(controlMarker).then(() => true));

	const shownBefore = fileManager.shown.length;
	await world.press('open the script', `${row('f-sh')} button`);
	await world.press('open it with an app', '[data-testid="viewer-open-with-app"]');
	const path = join(world.downloadsFolder, 'pulizia.sh');
	await waitFor('the script is revealed', () => fileManager.shown.length > shownBefore);
	assert.deepEqual(fileManager.shown.slice(shownBefore), [pathToFileURL(path).href]);
	assert.match(await readFile(path, 'utf8'), /^#!\/bin\/sh/);
	await assert.rejects(access(marker), 'the script did not run');
});

test("a Word file's own CSS stays in its frame and what it names is never requested", async () => {
	const requests = () => world.standIn.state.requests;
	const appLook = () => world.session.execute("read the app's styles", appStyles);
	const before = await appLook();
	assert.equal(before.bodyAfter, 'none');

	await world.press('open the Word file', `${row('f-word')} button`);
	const frame = await waitFor(
		'the document is drawn in its frame',
		() =>
			world.session.execute(
				'read the frame',
				(text) => {
					const doc = document.querySelector('[data-testid="viewer-word"]')?.contentDocument;
					if (!doc?.body?.textContent.includes(text)) return null;
					return {
						url: doc.URL,
						after: doc.defaultView.getComputedStyle(doc.body, '::after').content
					};
				},
				HOSTILE_DOCX_TEXT
			),
		{ timeoutMs: 30_000 }
	);
	// The rules apply inside the frame only.
	assert.deepEqual(frame, { url: 'about:srcdoc', after: `"${HOSTILE_DOCX_BANNER}"` });
	assert.deepEqual(await appLook(), { ...before, button: 'visible' });

	// A picture asked for after the document's styles were worked out reaches
	// the stand-in; the document's own never does.
	await world.session.execute(
		'ask for a later picture',
		(url) => {
			new Image().src = url;
		},
		`${settings.account_url}/after-the-document/pixel.png`
	);
	await waitFor('the later picture reached the stand-in', () =>
		requests().some((r) => r.path === '/after-the-document/pixel.png')
	);
	assert.deepEqual(
		requests().filter((r) => r.path.startsWith('/beacon/')),
		[]
	);

	// Its link opens the browser, and the frame stays on the document.
	const browsed = () => readFile(join(world.home, 'browsed'), 'utf8').catch(() => '');
	await world.session.execute('click the link in the frame', () => {
		const doc = document.querySelector('[data-testid="viewer-word"]').contentDocument;
		[...doc.querySelectorAll('a')].find((a) => a.textContent.includes('apri il sito')).click();
	});
	await waitFor('the browser was asked to open the link', async () => (await browsed()) || null);
	assert.equal(await browsed(), `${HOSTILE_DOCX_LINK}\n`);

	// Script put into the frame's document is refused by its policy.
	const ran = await world.session.execute('put script into the frame', scriptInFrame);
	assert.deepEqual(ran, { ran: null, url: 'about:srcdoc' });

	await world.click('close the viewer', '[data-testid="file-viewer"] > button:last-child');
	await waitFor(
		'the viewer is closed',
		async () => !(await world.present('[data-testid="file-viewer"]'))
	);
});
