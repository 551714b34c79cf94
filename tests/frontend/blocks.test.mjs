// Module screens built from blocks, in Chromium through "/app" against the
// stand-in: sections with badges and dots, refresh on focus, files (uploads,
// folders, moves, versions, downloads, gallery), the viewer with a fixture per
// kind, timeline, form conflicts, notes, links, automations, rollbacks and
// failure reports.
import assert from 'node:assert/strict';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, beforeEach, describe, test } from 'node:test';
import { ROOT, openPage, startWorld } from './lib/harness.mjs';

const require = createRequire(join(ROOT, 'frontend/package.json'));
const JSZip = require('jszip');
const XLSX = require('@e965/xlsx');
const { seedModule, addItem, putFile, nowSeconds } = await import(
	join(ROOT, 'testing/stand-in/routes/blocks.mjs')
);
const {
	appStyles,
	hostileDocx,
	scriptInFrame,
	HOSTILE_DOCX_BANNER,
	HOSTILE_DOCX_LINK,
	HOSTILE_DOCX_TEXT
} = await import('./lib/hostile-docx.mjs');

let world;
before(async () => {
	world = await startWorld();
});
after(() => world?.stop());
beforeEach(() => world.standIn.state.reset());

// A page on a small machine busy with the other suites can take longer than
// 15 s to answer and draw; a wait that gives up names what it waited for.
const TIMEOUT = 30_000;
const state = () => world.standIn.state;
const ANNA = 'anna@rossi.test';
const INSTANCE = 'blk-1';
const path = (key) => `42/${INSTANCE}/${key}`;

const block = (key, type, extra = {}) => ({
	key,
	type,
	title: { it: key, en: key },
	visibility: 'client_write',
	...extra
});

function seed(blocks, items = {}) {
	seedModule(state(), { company: '42', instance: INSTANCE, blocks, items });
}

/** Records what the page hands to the native commands. */
function nativeFakes() {
	const fake = window.__QUILO_FAKE__;
	const native = { saved: [], revealed: [], opened: [], openedPaths: [] };
	window.__NATIVE__ = native;
	fake.handle('save_download', (_args, request) => {
		const name = decodeURIComponent(request.headers.get('x-file-name') ?? '');
		native.saved.push({ name, size: request.bytes?.byteLength ?? 0 });
		return `/home/test/Downloads/${name}`;
	});
	fake.handle('plugin:opener|reveal_item_in_dir', (a) => (native.revealed.push(a.path), null));
	fake.handle('plugin:opener|open_url', (a) => (native.opened.push(a.url), null));
	fake.handle('plugin:opener|open_path', (a) => (native.openedPaths.push(a.path), null));
	fake.handle('archivio_status', () => ({ supported: false, version: null, modelsReady: false }));
	fake.handle('optimize_image', () => {
		throw 'not here';
	});
	fake.handle('plugin:notification|is_permission_granted', () => false);
	fake.handle('plugin:app|version', () => '0.0.53');
}

async function openModule({ email = ANNA, locale = 'en', section, timezoneId } = {}) {
	const page = await openPage(world, {
		files: await world.sessionFiles(email),
		locale,
		...(timezoneId ? { timezoneId } : {})
	});
	await page.addInitScript(nativeFakes);
	await page.goto(`${world.origin}/app`);
	await page.locator(`[data-module="${INSTANCE}"]`).click({ timeout: TIMEOUT });
	await page.getByTestId('module-screen').waitFor({ timeout: TIMEOUT });
	if (section) await showSection(page, section);
	return page;
}

async function showSection(page, key) {
	await page.locator(`[data-section="${key}"]`).click({ timeout: TIMEOUT });
	await page
		.locator(`[data-testid="block-tab"][data-block="${key}"]`)
		.waitFor({ timeout: TIMEOUT });
}

async function until(what, check) {
	const end = Date.now() + TIMEOUT;
	for (;;) {
		const value = await check();
		if (value) return value;
		if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
		await new Promise((r) => setTimeout(r, 50));
	}
}

const requests = (method, suffix) =>
	state().requests.filter((r) => r.method === method && r.path.endsWith(suffix));

const native = (page) => page.evaluate(() => window.__NATIVE__);

describe('the module screen', () => {
	test('sections with badges, a dot after another person adds, refresh on focus, hidden staff blocks', async () => {
		const before = nowSeconds(state()) - 100;
		seed(
			[
				block('notes', 'notes'),
				block('form', 'form', {
					questions: [
						{ key: 'a', label: 'A' },
						{ key: 'b', label: 'B' }
					]
				}),
				block('team', 'notes', { visibility: 'admin' }),
				block('soon', 'whiteboard')
			],
			{ notes: [{ data: { text: 'first' }, createdAt: before }] }
		);
		const page = await openModule({ section: 'form' });
		const nav = page.getByTestId('module-nav');
		assert.deepEqual(
			await nav.locator('[data-section]').evaluateAll((els) => els.map((e) => e.dataset.section)),
			['notes', 'form', 'soon']
		);
		assert.equal(
			await nav
				.locator('[data-section="form"] [aria-label="2 questions without an answer"]')
				.innerText(),
			'2'
		);
		await showSection(page, 'soon');
		assert.equal(
			await page.getByTestId('coming-soon').innerText(),
			'This block arrives with one of the next app updates.'
		);
		// Someone else writes a note; a focus refresh brings it and the dot shows.
		const dot = nav.locator('[data-section="notes"] [aria-label="New since your last visit"]');
		assert.equal(await dot.count(), 0);
		addItem(state(), path('notes'), {
			data: { text: 'from the team' },
			createdAt: nowSeconds(state()) + 5
		});
		await page.evaluate(() => window.dispatchEvent(new Event('focus')));
		await dot.waitFor({ timeout: TIMEOUT });
		await showSection(page, 'notes');
		await page.getByTestId('note').filter({ hasText: 'from the team' }).waitFor();
		await dot.waitFor({ state: 'detached' });
		const stored = await page.evaluate(() => localStorage.getItem('quilo:seen:42:blk-1:notes'));
		assert.ok(Number(stored) > before);
		await page.context().close();
	});

	test('an answer that is not block data shows the load error in that tab only and is reported once', async () => {
		seed([block('notes', 'notes'), block('links', 'links')]);
		state().failures.push({
			method: 'GET',
			path: `/app/blocks/${path('links')}`,
			status: 200,
			body: { surprise: true }
		});
		const page = await openModule({ section: 'links' });
		await page.getByTestId('load-error').waitFor({ timeout: TIMEOUT });
		await showSection(page, 'notes');
		await page.getByTestId('notes-view').waitFor();
		await until('the report', () =>
			state().errorsReceived.find((e) => e.report.message.startsWith('block links:'))
		);
		assert.equal(
			state().errorsReceived.filter((e) => e.report.message.startsWith('block links:')).length,
			1
		);
		await page.context().close();
	});
});

describe('files', () => {
	const PNG = Buffer.from(
		'iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNkYPhfDwAChwGA60e6kgAAAABJRU5ErkJggg==',
		'base64'
	);

	test('uploads from the picker, refuses a file over 50 MB, makes folders, moves by dragging and by menu', async () => {
		seed([block('files', 'files')], {
			files: [
				{
					id: 'f-old',
					data: { name: 'old.txt', size: 3, type: 'text/plain' },
					authorRole: 'client',
					authorCustomerId: ANNA
				}
			]
		});
		putFile(state(), path('files'), 'f-old', { bytes: 'old', type: 'text/plain', name: 'old.txt' });
		const page = await openModule({ section: 'files' });
		await page.getByTestId('file-picker').setInputFiles([
			{ name: 'one.txt', mimeType: 'text/plain', buffer: Buffer.from('one') },
			{ name: 'two.txt', mimeType: 'text/plain', buffer: Buffer.from('two!') }
		]);
		await page.getByText('2 files uploaded.').waitFor({ timeout: TIMEOUT });
		// One byte over the limit is refused before any request.
		const scratch = mkdtempSync(join(tmpdir(), 'quilo-blocks-'));
		try {
			writeFileSync(join(scratch, 'huge.bin'), Buffer.alloc(52_428_801));
			await page.getByTestId('file-picker').setInputFiles(join(scratch, 'huge.bin'));
		} finally {
			rmSync(scratch, { recursive: true, force: true });
		}
		await page.getByText('“huge.bin” is over 50 MB.').waitFor({ timeout: TIMEOUT });
		assert.deepEqual(
			state()
				.blocks.uploads.map((u) => u.name)
				.sort(),
			['one.txt', 'two.txt']
		);
		assert.equal(requests('PUT', '/files').length, 2);
		await page.getByTestId('file-row').filter({ hasText: 'two.txt' }).waitFor();

		await page.getByTestId('new-folder').click();
		await page.getByTestId('name-field').fill('  Contracts  ');
		await page.getByTestId('name-submit').click();
		const folderRow = page.getByTestId('folder-row').filter({ hasText: 'Contracts' });
		await folderRow
			.locator('[data-testid="folder-count"]', { hasText: 'Empty' })
			.waitFor({ timeout: TIMEOUT });
		// The folder shows before the server has it, and takes nothing in
		// until its row carries the id the server gave it.
		const folder = await until('the folder on the server', () =>
			state()
				.blocks.items.get(path('files'))
				.find((i) => i.data.kind === 'folder')
		);
		assert.equal(folder.data.name, 'Contracts');
		await until(
			"the folder row with the server's id",
			async () => (await folderRow.getAttribute('data-id')) === folder.id
		);

		// A drag onto the folder moves the file there.
		await page.getByTestId('file-row').filter({ hasText: 'one.txt' }).dragTo(folderRow);
		await folderRow
			.locator('[data-testid="folder-count"]', { hasText: '1 item' })
			.waitFor({ timeout: TIMEOUT });
		const folderId = state()
			.blocks.items.get(path('files'))
			.find((i) => i.data.kind === 'folder').id;
		await until(
			'the move',
			() =>
				state()
					.blocks.items.get(path('files'))
					.find((i) => i.data.name === 'one.txt')?.data.folder === folderId
		);
		// The menu moves the other one; the current place is never offered.
		await page
			.getByTestId('file-row')
			.filter({ hasText: 'old.txt' })
			.getByTestId('file-actions')
			.click();
		await page.getByTestId('file-move').click();
		assert.deepEqual(await page.getByTestId('move-target').allInnerTexts(), ['Contracts']);
		await page.getByTestId('move-target').click();
		await folderRow
			.locator('[data-testid="folder-count"]', { hasText: '2 items' })
			.waitFor({ timeout: TIMEOUT });
		// A non-empty folder cannot be deleted.
		await folderRow.getByTestId('file-actions').click();
		await page.getByTestId('file-not-empty').waitFor();
		await page.keyboard.press('Escape');
		await folderRow.getByTestId('entry-name').click();
		await page.getByTestId('file-row').filter({ hasText: 'one.txt' }).waitFor();
		assert.deepEqual(await page.getByTestId('crumb').allInnerTexts(), ['All files', 'Contracts']);
		await page.context().close();
	});

	test('files dropped from the computer upload into the open folder', async () => {
		seed([block('files', 'files')]);
		const page = await openModule({ section: 'files' });
		await page.getByTestId('drop-zone').waitFor();
		await page.evaluate(() => {
			const transfer = new DataTransfer();
			transfer.items.add(new File(['dropped'], 'dropped.txt', { type: 'text/plain' }));
			const zone = document.querySelector('[data-testid="drop-zone"]');
			for (const type of ['dragenter', 'dragover', 'drop'])
				zone.dispatchEvent(
					new DragEvent(type, { bubbles: true, cancelable: true, dataTransfer: transfer })
				);
		});
		await page.getByText('File uploaded.').waitFor({ timeout: TIMEOUT });
		assert.deepEqual(
			state().blocks.uploads.map((u) => [u.name, u.size]),
			[['dropped.txt', 7]]
		);
		await page.context().close();
	});

	test('a new version keeps the old one; earlier versions download under their names', async () => {
		seed([block('files', 'files')], {
			files: [
				{
					id: 'f1',
					data: { name: 'plan.txt', size: 2, type: 'text/plain', version: 1 },
					authorRole: 'client',
					authorCustomerId: ANNA
				}
			]
		});
		putFile(state(), path('files'), 'f1', { bytes: 'v1', type: 'text/plain', name: 'plan.txt' });
		const page = await openModule({ section: 'files' });
		const row = page.getByTestId('file-row').filter({ hasText: 'plan.txt' });
		await row.getByTestId('file-actions').click();
		await page.getByTestId('file-new-version').click();
		await page.getByTestId('version-picker').setInputFiles({
			name: 'plan v2.txt',
			mimeType: 'text/plain',
			buffer: Buffer.from('second')
		});
		await page.getByTestId('version-upload').click();
		await page.getByText('New version uploaded.').waitFor({ timeout: TIMEOUT });
		const replaced = requests('PUT', '/items/f1/file')[0];
		assert.match(replaced.query, /keep_version=1/);
		assert.match(replaced.query, /name=plan\+v2\.txt/);
		await page
			.getByTestId('file-row')
			.filter({ hasText: 'plan v2.txt' })
			.getByTestId('file-actions')
			.click();
		await page.getByTestId('file-versions').click();
		const version = page.getByTestId('version-row');
		assert.match(await version.innerText(), /v1[\s\S]*plan\.txt/);
		await version.getByTestId('version-download').click();
		await until('the saved file', async () => (await native(page)).saved.length === 1);
		assert.deepEqual((await native(page)).saved, [{ name: 'plan.txt', size: 2 }]);
		assert.equal(requests('GET', '/items/f1/file').at(-1).query, '?v=1');
		// "Show" reveals the saved file.
		await page.keyboard.press('Escape');
		await page.getByTestId('versions-dialog').waitFor({ state: 'detached' });
		await page.locator('[data-sonner-toast] button', { hasText: 'Show' }).click();
		await until('the reveal', async () => (await native(page)).revealed.length === 1);
		assert.deepEqual((await native(page)).revealed, ['/home/test/Downloads/plan.txt']);
		await page.context().close();
	});

	test('the gallery draws thumbnails on the chosen background', async () => {
		seed([block('gallery', 'files', { gallery: true })], {
			gallery: [
				{ id: 'g1', data: { name: 'dot.png', size: PNG.length, type: 'image/png' } },
				{ id: 'g2', data: { name: 'huge.png', size: 9_000_000, type: 'image/png' } }
			]
		});
		putFile(state(), path('gallery'), 'g1', { bytes: PNG, type: 'image/png', name: 'dot.png' });
		const page = await openModule({ section: 'gallery' });
		await page
			.getByTestId('tile')
			.filter({ hasText: 'dot.png' })
			.getByTestId('thumbnail')
			.waitFor({ timeout: TIMEOUT });
		// Over the thumbnail limit: the icon, and the picture is never fetched.
		assert.equal(
			await page
				.getByTestId('tile')
				.filter({ hasText: 'huge.png' })
				.getByTestId('thumbnail')
				.count(),
			0
		);
		assert.equal(requests('GET', '/items/g2/file').length, 0);
		await page.getByTestId('stage-dark').click();
		const style = await page.getByTestId('tile-stage').first().getAttribute('style');
		assert.match(style, /rgb\(28, 26, 23\)/);
		await page.context().close();
	});
});

describe('the viewer', () => {
	async function docxFixture() {
		const zip = new JSZip();
		zip.file(
			'[Content_Types].xml',
			'<?xml version="1.0" encoding="UTF-8"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"><Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/><Default Extension="xml" ContentType="application/xml"/><Override PartName="/word/document.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"/></Types>'
		);
		zip.file(
			'_rels/.rels',
			'<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="word/document.xml"/></Relationships>'
		);
		zip.file(
			'word/_rels/document.xml.rels',
			'<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rWeb" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/hyperlink" Target="https://example.com/offer" TargetMode="External"/><Relationship Id="rJs" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/hyperlink" Target="javascript:window.__pwned=1" TargetMode="External"/><Relationship Id="rImg" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/image" Target="https://tracker.test/pixel.png" TargetMode="External"/></Relationships>'
		);
		const run = (text) => `<w:r><w:t xml:space="preserve">${text}</w:t></w:r>`;
		zip.file(
			'word/document.xml',
			`<?xml version="1.0" encoding="UTF-8"?><w:document xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"><w:body>` +
				`<w:p>${run('Offer for Rossi')}</w:p>` +
				`<w:p><w:hyperlink r:id="rWeb">${run('see the offer')}</w:hyperlink></w:p>` +
				`<w:p><w:hyperlink r:id="rJs">${run('run me')}</w:hyperlink></w:p>` +
				`<w:p><w:hyperlink w:anchor="terms">${run('to the terms')}</w:hyperlink></w:p>` +
				`<w:p><w:bookmarkStart w:id="0" w:name="terms"/>${run('Terms')}<w:bookmarkEnd w:id="0"/></w:p>` +
				`</w:body></w:document>`
		);
		return zip.generateAsync({ type: 'nodebuffer' });
	}

	function xlsxFixture() {
		const book = XLSX.utils.book_new();
		const rows = [
			['id', 'name', 'city'],
			...Array.from({ length: 40_000 }, (_, i) => [i + 1, `n${i}`, 'Roma'])
		];
		XLSX.utils.book_append_sheet(book, XLSX.utils.aoa_to_sheet(rows), 'Visible');
		XLSX.utils.book_append_sheet(book, XLSX.utils.aoa_to_sheet([['secret']]), 'Hidden');
		XLSX.utils.book_append_sheet(
			book,
			XLSX.utils.aoa_to_sheet([
				['a', 'b'],
				[1, 2]
			]),
			'Second'
		);
		book.Workbook = { Sheets: [{ Hidden: 0 }, { Hidden: 1 }, { Hidden: 0 }] };
		return XLSX.write(book, { type: 'buffer', bookType: 'xlsx' });
	}

	const PDF = Buffer.from(
		'%PDF-1.4\n1 0 obj<</Type/Catalog/Pages 2 0 R>>endobj\n2 0 obj<</Type/Pages/Kids[3 0 R]/Count 1>>endobj\n3 0 obj<</Type/Page/Parent 2 0 R/MediaBox[0 0 200 200]>>endobj\ntrailer<</Root 1 0 R>>\n%%EOF\n'
	);

	async function fixtures() {
		return {
			'offer.pdf': [PDF, 'application/pdf'],
			'drawing.svg': [
				Buffer.from('<svg xmlns="http://www.w3.org/2000/svg"><script>1</script></svg>'),
				'application/pdf'
			],
			'dot.png': [files_PNG(), 'image/png'],
			'tune.mp3': [Buffer.from('ID3fake'), 'audio/mpeg'],
			'clip.mp4': [Buffer.from('fakevideo'), 'video/mp4'],
			'offer.docx': [
				await docxFixture(),
				'application/vnd.openxmlformats-officedocument.wordprocessingml.document'
			],
			'styled.docx': [
				await hostileDocx(BEACON),
				'application/vnd.openxmlformats-officedocument.wordprocessingml.document'
			],
			'big.xlsx': [
				xlsxFixture(),
				'application/vnd.openxmlformats-officedocument.spreadsheetml.sheet'
			],
			'prices.csv': [
				Buffer.from('name;price;note\r\nChair;49,90;"with ""quotes"""\nTable;189,00;x\r'),
				'text/csv'
			],
			'notes.md': [Buffer.from('# Title\n\nSome **bold** text.'), 'text/markdown'],
			'plain.txt': [Buffer.from('bad \xff byte', 'latin1'), 'text/plain'],
			'old.doc': [Buffer.from('legacy'), 'application/msword']
		};
	}
	const files_PNG = () =>
		Buffer.from(
			'iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNkYPhfDwAChwGA60e6kgAAAABJRU5ErkJggg==',
			'base64'
		);

	async function withFiles() {
		const list = await fixtures();
		const items = Object.entries(list).map(([name, [bytes, type]], i) => ({
			id: `v${i}`,
			data: { name, size: bytes.length, type },
			createdAt: 1_000 + i
		}));
		seed([block('files', 'files')], { files: items });
		for (const item of items)
			putFile(state(), path('files'), item.id, {
				bytes: list[item.data.name][0],
				type: item.data.type,
				name: item.data.name
			});
		const page = await openModule({ section: 'files' });
		return page;
	}

	const BEACON = 'https://beacon.test/pixel.png';

	async function view(page, name) {
		await page.getByTestId('file-row').filter({ hasText: name }).getByTestId('entry-name').click();
		await page.getByTestId('file-viewer').waitFor({ timeout: TIMEOUT });
		return page.getByTestId('viewer-body');
	}
	const close = (page) => page.keyboard.press('Escape');

	test('PDF, pictures, sound and video are drawn from object URLs of their own type', async () => {
		const page = await withFiles();
		for (const [name, testid, type] of [
			['offer.pdf', 'viewer-pdf', 'application/pdf'],
			// Claimed to be a PDF: framed as a PDF, never as an SVG document of the app's origin.
			['drawing.svg', 'viewer-pdf', 'application/pdf'],
			['dot.png', 'viewer-image', 'image/png'],
			['tune.mp3', 'viewer-audio', 'audio/mpeg'],
			['clip.mp4', 'viewer-video', 'video/mp4']
		]) {
			const body = await view(page, name);
			const element = body.getByTestId(testid);
			await element.waitFor({ timeout: TIMEOUT });
			const src = await element.getAttribute('src');
			assert.match(src, /^blob:/);
			assert.equal(
				await page.evaluate(async (url) => (await fetch(url)).blob().then((b) => b.type), src),
				type,
				name
			);
			await close(page);
			await page.getByTestId('file-viewer').waitFor({ state: 'detached' });
			// Closing revokes the URL.
			assert.equal(
				await page.evaluate(
					(url) =>
						fetch(url).then(
							() => 'alive',
							() => 'revoked'
						),
					src
				),
				'revoked'
			);
		}
		await page.context().close();
	});

	test('a hostile Word file is cleaned and its links routed by the viewer', async () => {
		const page = await withFiles();
		await view(page, 'offer.docx');
		const word = page.frameLocator('[data-testid="viewer-word"]');
		await word.getByText('Offer for Rossi').waitFor({ timeout: TIMEOUT });
		assert.equal(await word.locator('script, iframe, object, embed, form').count(), 0);
		assert.equal(await word.locator('img[src^="https:"]').count(), 0);
		await word.getByText('see the offer').click();
		await word.getByText('run me').click();
		await word.getByText('to the terms').click();
		await until('the browser', async () => (await native(page)).opened.length === 1);
		assert.deepEqual((await native(page)).opened, ['https://example.com/offer']);
		assert.equal(await page.evaluate(() => window.__pwned), undefined);
		assert.equal(new URL(page.url()).pathname, '/app');
		// The keyboard is in the frame after those clicks: Escape still closes the viewer.
		await close(page);
		await page.getByTestId('file-viewer').waitFor({ state: 'detached', timeout: TIMEOUT });
		await page.context().close();
	});

	test("a Word file's own styles stay in its frame, and nothing it asks for is loaded", async () => {
		const page = await withFiles();
		// Requests that reach the network (a refused one never does).
		const reached = [];
		await page.route('https://beacon.test/**', (route) => {
			reached.push(route.request().url());
			return route.fulfill({ status: 200, contentType: 'image/png', body: files_PNG() });
		});
		const refused = [];
		page.on('console', (message) => {
			if (message.text().includes('beacon.test')) refused.push(message.text());
		});
		const appLook = () => page.evaluate(appStyles);
		const before = await appLook();
		await view(page, 'styled.docx');
		const frame = page.frameLocator('[data-testid="viewer-word"]');
		await frame.getByText(HOSTILE_DOCX_TEXT).waitFor({ timeout: TIMEOUT });

		// The rules do apply, inside the frame only.
		const inside = await frame
			.locator('body')
			.evaluate((body) => getComputedStyle(body, '::after').content);
		assert.equal(inside, `"${HOSTILE_DOCX_BANNER}"`);
		assert.deepEqual(await appLook(), { ...before, button: 'visible' });
		assert.equal(before.bodyAfter, 'none');

		// The frame's policy refuses the picture: nothing reaches the network.
		await until(
			'the picture to be refused or requested',
			async () => refused.length + reached.length > 0
		);
		assert.deepEqual(reached, []);
		assert.match(refused[0], /Content Security Policy/);

		// Its link still opens the browser, and the frame stays where it is (the
		// document's own banner covers the frame: the click is sent to the link).
		await frame.getByText('apri il sito').dispatchEvent('click');
		await until('the browser', async () => (await native(page)).opened.length === 1);
		assert.deepEqual((await native(page)).opened, [HOSTILE_DOCX_LINK]);
		// The frame lets the viewer's listeners run, never script put into its
		// document: an element and a handler attribute are refused by its policy.
		assert.deepEqual(await page.evaluate(scriptInFrame), { ran: null, url: 'about:srcdoc' });
		await page.context().close();
	});

	test('tables: visible sheets with the row cut, a semicolon CSV; Markdown, text and an unsupported file', async () => {
		const page = await withFiles();
		let body = await view(page, 'big.xlsx');
		await body.getByTestId('viewer-table').waitFor({ timeout: 30_000 });
		assert.deepEqual(await body.getByTestId('viewer-sheet-tab').allInnerTexts(), [
			'Visible',
			'Second'
		]);
		assert.equal(
			await body.getByTestId('viewer-sheet-cut').innerText(),
			"You're seeing the first 1,000 of 40,001 rows and 3 of 3 columns: download the file for the rest."
		);
		// Rows are drawn a batch per frame: wait for the last one.
		await body.locator('tbody tr').nth(999).waitFor({ state: 'attached', timeout: TIMEOUT });
		assert.equal(await body.locator('tbody tr').count(), 1000);
		await close(page);

		body = await view(page, 'prices.csv');
		await body.getByTestId('viewer-table').waitFor({ timeout: TIMEOUT });
		assert.deepEqual(await body.locator('thead th').allInnerTexts(), ['', 'name', 'price', 'note']);
		assert.deepEqual(await body.locator('tbody tr').first().locator('td').allInnerTexts(), [
			'Chair',
			'49,90',
			'with "quotes"'
		]);
		assert.equal(await body.locator('tbody tr').count(), 2);
		await close(page);

		body = await view(page, 'notes.md');
		await body.getByTestId('viewer-markdown').locator('strong', { hasText: 'bold' }).waitFor();
		await close(page);

		body = await view(page, 'plain.txt');
		assert.equal(await body.getByTestId('viewer-text').innerText(), 'bad \ufffd byte');
		await close(page);

		body = await view(page, 'old.doc');
		await body.getByTestId('viewer-open-with-app').click();
		await until('the open-path', async () => (await native(page)).openedPaths.length === 1);
		const seen = await native(page);
		assert.deepEqual(seen.openedPaths, ['/home/test/Downloads/old.doc']);
		assert.deepEqual(seen.opened, []);
		await page.context().close();
	});
});

describe('timeline, form, notes, links and automations', () => {
	test('a date picker whose calendar cannot be fetched shows the failure and "Try again" loads it', async () => {
		seed([block('timeline', 'timeline')], { timeline: [] });
		const page = await openModule({ section: 'timeline' });
		await page.getByTestId('timeline-add').click();
		const unset = await page.getByTestId('timeline-date').innerText();
		// The calendar comes in a chunk of its own when a date field first opens.
		const refused = [];
		await page.route('**/_app/immutable/**', (route) => {
			refused.push(route.request().url());
			return route.abort('failed');
		});
		await page.getByTestId('timeline-date').click();
		const failed = page.getByTestId('calendar-failed');
		await failed.waitFor({ timeout: TIMEOUT });
		assert.match(await failed.innerText(), /Something didn't work\. Try again shortly\./);
		assert.ok(
			refused.some((url) => url.endsWith('.js')),
			'a script chunk was asked for'
		);
		await page.unroute('**/_app/immutable/**');
		await failed.getByRole('button', { name: 'Try again' }).click();
		await page.locator('[data-bits-day][data-today]').click();
		assert.notEqual(await page.getByTestId('timeline-date').innerText(), unset);
		assert.equal(await failed.count(), 0);
		await page.context().close();
	});

	test('timeline: an event added with the date picker goes above the divider; past ones below', async () => {
		seed([block('timeline', 'timeline')], {
			timeline: [{ data: { date: '2020-01-01', title: 'Long ago' }, authorRole: 'admin' }]
		});
		// A client in Italy: the picker's today is then the timeline's today (a Rome date) at
		// every hour, also in the hour after midnight in Rome while UTC is still on the day before.
		const page = await openModule({ section: 'timeline', timezoneId: 'Europe/Rome' });
		await page.getByTestId('timeline-add').click();
		assert.equal(await page.getByTestId('timeline-submit').isDisabled(), true);
		await page.getByTestId('timeline-date').click();
		await page.locator('[data-bits-day][data-today]').click();
		await page.getByTestId('timeline-title-input').fill('Go live');
		await page.getByTestId('timeline-submit').click();
		await page.getByTestId('timeline-coming').getByText('Go live').waitFor({ timeout: TIMEOUT });
		await page.getByTestId('timeline-past').getByText('Long ago').waitFor();
		// The row shows before the server has it: wait for the request itself.
		const create = await until(
			'the new event reaches the server',
			() => requests('POST', '/timeline/items')[0]
		);
		const created = JSON.parse(create.body);
		assert.equal(created.data.title, 'Go live');
		assert.match(created.data.date, /^\d{4}-\d{2}-\d{2}$/);
		// The client may not change the staff's event.
		assert.equal(await page.getByTestId('timeline-past').getByTestId('timeline-edit').count(), 0);
		await page.context().close();
	});

	test('form: the second person meets a conflict, keeps their text and gets the other answer', async () => {
		seed(
			[
				block('form', 'form', {
					questions: [
						{ key: 'a', label: 'A' },
						{ key: 'b', label: 'B' }
					]
				})
			],
			{
				form: [
					{
						id: 'ans',
						data: { answers: { a: '', b: '' } },
						authorRole: 'client',
						authorCustomerId: ANNA,
						updatedAt: 100
					}
				]
			}
		);
		const page = await openModule({ section: 'form' });
		const answers = page.getByTestId('form-answer');
		await answers.nth(0).fill('mine for A');
		// Meanwhile someone else answers B.
		const item = state().blocks.items.get(path('form'))[0];
		item.data = { answers: { a: '', b: 'theirs for B' } };
		item.updatedAt = 200;
		await page.getByTestId('form-save').click();
		await page
			.getByText('Someone else changed the answers in the meantime', { exact: false })
			.waitFor({ timeout: TIMEOUT });
		await until('the merge', async () => (await answers.nth(1).inputValue()) === 'theirs for B');
		assert.equal(await answers.nth(0).inputValue(), 'mine for A');
		// Saving again carries the fresh updatedAt and succeeds.
		await answers.nth(0).press('Control+Enter');
		await page.getByText('Answers saved.').waitFor({ timeout: TIMEOUT });
		const patches = requests('PATCH', '/items/ans').map((r) => JSON.parse(r.body));
		assert.deepEqual(
			patches.map((p) => p.expectedUpdatedAt),
			[100, 200]
		);
		assert.deepEqual(state().blocks.items.get(path('form'))[0].data.answers, {
			a: 'mine for A',
			b: 'theirs for B'
		});
		await page.context().close();
	});

	test('notes: an injected failure rolls a change back; a client edits only their own notes', async () => {
		seed([block('notes', 'notes')], {
			notes: [
				{
					id: 'mine',
					data: { text: 'my note' },
					authorRole: 'client',
					authorCustomerId: ANNA,
					createdAt: 10
				},
				{ id: 'team', data: { text: 'team note' }, authorRole: 'admin', createdAt: 20 }
			]
		});
		const page = await openModule({ section: 'notes' });
		const mine = page.locator('[data-testid="note"][data-id="mine"]');
		assert.equal(
			await page.locator('[data-testid="note"][data-id="team"] [data-testid="note-edit"]').count(),
			0
		);
		state().failures.push({
			method: 'PATCH',
			path: `/app/blocks/${path('notes')}/items/mine`,
			status: 500,
			body: { error: { message: 'disk full' } },
			times: 1
		});
		await mine.hover();
		await mine.getByTestId('note-edit').click();
		await mine.getByTestId('note-edit-text').fill('changed');
		await mine.getByTestId('note-save').click();
		await page.getByText('disk full').waitFor({ timeout: TIMEOUT });
		await mine.getByText('my note').waitFor({ timeout: TIMEOUT });
		// A note of blanks cannot be added.
		await page.getByTestId('note-draft').fill('   ');
		assert.equal(await page.getByTestId('note-add').isDisabled(), true);
		await page.context().close();
	});

	test('links: bad addresses refused without a request; a domain saved with https; the browser opens it', async () => {
		seed([block('links', 'links')]);
		const page = await openModule({ section: 'links' });
		await page.getByTestId('link-add').click();
		await page.getByTestId('link-title').fill('Files');
		await page.getByTestId('link-url').fill('ftp://files.example.com');
		await page.getByTestId('link-submit').click();
		await page.getByTestId('link-bad-url').waitFor();
		assert.equal(requests('POST', '/links/items').length, 0);
		await page.getByTestId('link-url').fill('  example.com/test  ');
		await page.getByTestId('link-submit').click();
		await page
			.getByTestId('link-host')
			.filter({ hasText: 'example.com' })
			.waitFor({ timeout: TIMEOUT });
		// The row shows before the server has it: wait for the request itself.
		const create = await until(
			'the new link reaches the server',
			() => requests('POST', '/links/items')[0]
		);
		assert.equal(JSON.parse(create.body).data.url, 'https://example.com/test');
		await page.getByTestId('link-open').click();
		await until('the browser', async () => (await native(page)).opened.length === 1);
		assert.deepEqual((await native(page)).opened, ['https://example.com/test']);
		await page.context().close();
	});

	test('automations: figures, states and the missing-figures note', async () => {
		seed([block('auto', 'automations', { visibility: 'client_read' })]);
		state().blocks.automations.set(path('auto'), {
			linked: true,
			available: false,
			automations: [
				{ name: 'Leads', status: 'attiva', runs30d: 40, errors30d: 1, hoursSavedMonth: 2.5 },
				{ name: 'Invoices', status: 'migrating' }
			]
		});
		const page = await openModule({ section: 'auto' });
		await page.getByTestId('automations-hours').waitFor({ timeout: TIMEOUT });
		assert.deepEqual(
			[
				await page.getByTestId('automations-hours').innerText(),
				await page.getByTestId('automations-runs').innerText(),
				await page.getByTestId('automations-count').innerText()
			],
			['2.5', '—', '2']
		);
		assert.deepEqual(await page.getByTestId('automation-status').allInnerTexts(), ['migrating']);
		await page.getByTestId('automations-no-figures').waitFor();
		assert.equal(await page.getByText('1 error').count(), 0);
		await page.context().close();
	});
});
