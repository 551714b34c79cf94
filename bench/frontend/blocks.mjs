#!/usr/bin/env node
// Figures for the module screens, printed, never asserted. Runs the browser-test
// build (QUILO_BROWSER_BUILD, as the browser suites) in Debian's Chromium against
// the stand-in:
//   - gzip JavaScript and CSS that "/app" loads, and the Word and spreadsheet
//     chunks that load only when such a file is first opened;
//   - time to read and show a 2,000,000-byte CSV and a workbook of about 20 MB;
//   - time to draw a 50,000-cell table and a folder of 5,000 files.
import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { join } from 'node:path';
import { gzipSync } from 'node:zlib';
import { BUILD, ROOT, openPage, startWorld } from '../../tests/frontend/lib/harness.mjs';

const require = createRequire(join(ROOT, 'frontend/package.json'));
const XLSX = require('@e965/xlsx');
const { seedModule, putFile } = await import(join(ROOT, 'testing/stand-in/routes/blocks.mjs'));

const world = await startWorld();
const state = world.standIn.state;
const INSTANCE = 'bench-1';
const blockPath = (key) => `42/${INSTANCE}/${key}`;
const kb = (n) => `${(n / 1024).toFixed(1)} KiB`;
const median = (list) => [...list].sort((a, b) => a - b)[Math.floor(list.length / 2)];

function csvOf(bytes) {
	const line = 'alpha;beta;gamma;delta;"quoted; text"\n';
	return Buffer.from(line.repeat(Math.ceil(bytes / line.length)).slice(0, bytes));
}

function workbookOf(targetBytes) {
	const rows = [['id', 'name', 'city', 'note']];
	const book = XLSX.utils.book_new();
	let size = 0;
	let n = 0;
	while (size < targetBytes) {
		for (let i = 0; i < 5_000; i++, n++)
			rows.push([n, `name ${n}`, `city ${n % 97}`, `note ${n * 7}`]);
		const sheet = XLSX.utils.aoa_to_sheet(rows);
		const candidate = XLSX.utils.book_new();
		XLSX.utils.book_append_sheet(candidate, sheet, 'Data');
		size = XLSX.write(candidate, { type: 'buffer', bookType: 'xlsx', compression: false }).length;
		if (size >= targetBytes) {
			XLSX.utils.book_append_sheet(book, sheet, 'Data');
			break;
		}
	}
	return XLSX.write(book, { type: 'buffer', bookType: 'xlsx', compression: false });
}

const wide = () => {
	const header = Array.from({ length: 100 }, (_, i) => `c${i}`).join(',');
	const row = Array.from({ length: 100 }, (_, i) => `v${i}`).join(',');
	return Buffer.from(`${header}\n${`${row}\n`.repeat(600)}`);
};

const fixtures = {
	'big.csv': [csvOf(2_000_000), 'text/csv'],
	'big.xlsx': [
		workbookOf(19_500_000),
		'application/vnd.openxmlformats-officedocument.spreadsheetml.sheet'
	],
	'wide.csv': [wide(), 'text/csv']
};
console.log(`workbook: ${(fixtures['big.xlsx'][0].length / 1e6).toFixed(1)} MB`);

function seed() {
	const files = Object.entries(fixtures).map(([name, [bytes, type]], i) => ({
		id: `b${i}`,
		data: { name, size: bytes.length, type }
	}));
	const many = Array.from({ length: 5_000 }, (_, i) => ({
		id: `m${i}`,
		data: { name: `file-${i}.txt`, size: 1_000 + i, type: 'text/plain' },
		createdAt: 1_700_000_000 + i
	}));
	seedModule(state, {
		company: '42',
		instance: INSTANCE,
		blocks: [
			{ key: 'files', type: 'files', title: { it: 'File' }, visibility: 'client_write' },
			{ key: 'many', type: 'files', title: { it: 'Tanti' }, visibility: 'client_write' }
		],
		items: { files, many }
	});
	for (const [i, [name, [bytes, type]]] of Object.entries(fixtures).entries())
		putFile(state, blockPath('files'), `b${i}`, { bytes, type, name });
}

async function session() {
	const page = await openPage(world, {
		files: await world.sessionFiles('anna@rossi.test'),
		locale: 'en'
	});
	const loaded = [];
	page.on('response', (r) => {
		const url = new URL(r.url());
		if (url.origin === world.origin && /\.(js|css)$/.test(url.pathname)) loaded.push(url.pathname);
	});
	return { page, loaded };
}

const gzipOf = (paths) =>
	paths.reduce(
		(sum, p) => {
			const bytes = readFileSync(join(BUILD, p));
			sum[p.endsWith('.css') ? 'css' : 'js'] += gzipSync(bytes, { level: 9 }).length;
			return sum;
		},
		{ js: 0, css: 0 }
	);

async function openModule(page, section) {
	await page.goto(`${world.origin}/app`);
	await page.locator(`[data-module="${INSTANCE}"]`).click({ timeout: 30_000 });
	await page.locator(`[data-section="${section}"]`).click({ timeout: 30_000 });
}

async function timeViewer(page, name, ready, runs = 3) {
	const times = [];
	for (let i = 0; i < runs; i++) {
		const start = Date.now();
		await page.getByTestId('file-row').filter({ hasText: name }).getByTestId('entry-name').click();
		await page.locator(ready).first().waitFor({ timeout: 120_000 });
		times.push(Date.now() - start);
		await page.keyboard.press('Escape');
		await page.getByTestId('file-viewer').waitFor({ state: 'detached' });
	}
	return times;
}

try {
	seed();
	const { page, loaded } = await session();
	await openModule(page, 'files');
	await page.getByTestId('file-row').first().waitFor({ timeout: 30_000 });
	const first = [...new Set(loaded)];
	const firstSize = gzipOf(first);
	console.log(
		`/app with a files block: ${first.length} files, JS ${kb(firstSize.js)} gzip, CSS ${kb(firstSize.css)} gzip`
	);

	const csv = await timeViewer(page, 'big.csv', '[data-testid="viewer-table"]');
	console.log(
		`2,000,000-byte CSV: download, read and draw ${median(csv)} ms median (${csv.join(', ')})`
	);
	const before = new Set(loaded);
	const book = await timeViewer(page, 'big.xlsx', '[data-testid="viewer-table"]', 2);
	const sheetChunks = [...new Set(loaded)].filter((p) => !before.has(p));
	console.log(
		`~20 MB workbook: download, read and draw ${median(book)} ms median (${book.join(', ')})`
	);
	const sheet = gzipOf(sheetChunks);
	console.log(
		`  spreadsheet chunks loaded on first use: ${sheetChunks.length}, JS ${kb(sheet.js)} gzip; in the first load: ${sheetChunks.some((p) => first.includes(p))}`
	);
	const cells = await timeViewer(
		page,
		'wide.csv',
		'[data-testid="viewer-table"] tbody tr:nth-child(500)'
	);
	console.log(`50,000-cell table (500 x 100): ${median(cells)} ms median (${cells.join(', ')})`);

	const wordBefore = new Set(loaded);
	// The Word reader loads on first use too: open one.
	const zipName = 'offer.docx';
	const JSZip = require('jszip');
	const zip = new JSZip();
	zip.file(
		'[Content_Types].xml',
		'<?xml version="1.0"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"><Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/><Default Extension="xml" ContentType="application/xml"/><Override PartName="/word/document.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"/></Types>'
	);
	zip.file(
		'_rels/.rels',
		'<?xml version="1.0"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="r1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="word/document.xml"/></Relationships>'
	);
	zip.file(
		'word/document.xml',
		'<?xml version="1.0"?><w:document xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main"><w:body><w:p><w:r><w:t>Hello</w:t></w:r></w:p></w:body></w:document>'
	);
	const docx = await zip.generateAsync({ type: 'nodebuffer' });
	state.blocks.items.get(blockPath('files')).push({
		id: 'w1',
		data: { name: zipName, size: docx.length, type: '' },
		position: 0,
		authorRole: 'admin',
		authorCustomerId: null,
		createdAt: 1,
		updatedAt: 1
	});
	putFile(state, blockPath('files'), 'w1', {
		bytes: docx,
		type: 'application/octet-stream',
		name: zipName
	});
	await page.evaluate(() => window.dispatchEvent(new Event('focus')));
	await page.getByTestId('file-row').filter({ hasText: zipName }).waitFor({ timeout: 30_000 });
	await timeViewer(page, zipName, '[data-testid="viewer-word"]', 1);
	const wordChunks = [...new Set(loaded)].filter((p) => !wordBefore.has(p));
	const word = gzipOf(wordChunks);
	console.log(
		`  Word chunks loaded on first use: ${wordChunks.length}, JS ${kb(word.js)} gzip; in the first load: ${wordChunks.some((p) => first.includes(p))}`
	);

	const folder = [];
	for (let i = 0; i < 3; i++) {
		await page.locator('[data-section="files"]').click();
		await page.getByTestId('files-view').waitFor();
		const start = Date.now();
		await page.locator('[data-section="many"]').click();
		await page
			.locator('[data-testid="file-row"]')
			.nth(4_999)
			.waitFor({ state: 'attached', timeout: 120_000 });
		folder.push(Date.now() - start);
	}
	console.log(`folder of 5,000 files: ${median(folder)} ms median (${folder.join(', ')})`);
	await page.context().close();
} finally {
	await world.stop();
}
