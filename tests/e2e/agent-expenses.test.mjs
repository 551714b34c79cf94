// The expense claims of a Telegram agent in the real executable: the export
// writes the sheet's exact bytes into Downloads, a second export is numbered,
// and "Show" reaches the file manager on the bus; a receipt is drawn by
// WebKitGTK from its blob address as an image. Runs under
// scripts/with-display and scripts/with-keyring.
import assert from 'node:assert/strict';
import { readFile } from 'node:fs/promises';
import { join } from 'node:path';
import { pathToFileURL } from 'node:url';
import { after, before, test } from 'node:test';
import { FRESH_SHOW, ROOT, startCustomerWorld } from './lib/customer-world.mjs';
import { startFileManager } from './lib/file-manager.mjs';
import { readPng } from './lib/png.mjs';
import { waitFor } from './lib/webdriver.mjs';

const { addAgentModules } = await import(join(ROOT, 'testing/stand-in/routes/agent.mjs'));
const { RECEIPT_PNG } = await import(join(ROOT, 'testing/stand-in/routes/agent-extras.mjs'));

// The sheet of the seeded claims in each language: a BOM, ";" between quoted
// cells, comma decimals, the formula guard, a line break kept inside its cell.
const SHEETS = {
	'expense-claims.csv':
		'\uFEFF"Date";"Person";"Supplier";"Category";"Amount";"Note"\n' +
		`"2026-03-02";"Sara Galli";"Bar ""Roma""";"pasti";"12,34";"'=SUM(A1)"\n` +
		'"2026-02-14";"Luca Verdi";"Autostrade";"pedaggi";"5,60";"A1; uscita Milano\nritorno"\n' +
		'"2026-03-20";"Marco Rossi";"";"";"";"-12,50"\n',
	'note-spese.csv':
		'\uFEFF"Data";"Persona";"Fornitore";"Categoria";"Importo";"Nota"\n' +
		`"2026-03-02";"Sara Galli";"Bar ""Roma""";"pasti";"12,34";"'=SUM(A1)"\n` +
		'"2026-02-14";"Luca Verdi";"Autostrade";"pedaggi";"5,60";"A1; uscita Milano\nritorno"\n' +
		'"2026-03-20";"Marco Rossi";"";"";"";"-12,50"\n'
};

let world;
let fileManager;

before(async () => {
	fileManager = await startFileManager();
	world = await startCustomerWorld({ seed: (state) => addAgentModules(state) });
	await waitFor('the agent is listed', () => world.present('[data-module="tg-1"]'), {
		timeoutMs: 60_000
	});
	await world.click('open the agent', '[data-module="tg-1"]');
	await world.press('show the expense claims', '[data-section="expenses"]');
	await waitFor('the claims are listed', () => world.present('[data-testid="month"]'));
});

after(async () => {
	await world?.stop();
	await fileManager?.close();
});

test('the export writes the exact bytes, a second one numbered, and "Show" reaches the file manager', async () => {
	const saved = [];
	for (let round = 0; round < 2; round++) {
		await world.markNotices();
		const before = await world.downloads();
		await world.press('export the sheet', '[data-testid="expenses-tab"] > button');
		saved.push(await world.newDownload('the sheet in Downloads', before));
		await waitFor('the notice offers "Show"', () => world.present(FRESH_SHOW));
	}
	const name = saved[0];
	assert.ok(name in SHEETS, `named as the sheet: ${name}`);
	assert.deepEqual(saved, [name, name.replace('.csv', ' (1).csv')]);
	for (const file of saved) {
		const bytes = await readFile(join(world.downloadsFolder, file));
		assert.equal(bytes.toString('utf8'), SHEETS[name]);
		assert.deepEqual([...bytes.subarray(0, 3)], [0xef, 0xbb, 0xbf]);
	}

	await world.click('press "Show"', FRESH_SHOW);
	await waitFor('the file manager was asked', () => fileManager.shown.length > 0);
	assert.deepEqual(fileManager.shown, [pathToFileURL(join(world.downloadsFolder, saved[1])).href]);
	assert.equal(await world.opened(), '', 'no folder opened in its place');
});

test('a receipt is drawn from its blob address', async () => {
	await world.press('open the receipt', '[data-testid="claim"] button');
	await waitFor('the receipt is shown', () =>
		world.present('[data-testid="receipt-dialog"] img[data-testid="receipt"]')
	);
	const drawn = await waitFor('the receipt is decoded', () =>
		world.session.execute('read the receipt', () => {
			const img = document.querySelector('[data-testid="receipt"]');
			return img.complete && img.naturalWidth > 0
				? { src: img.src, width: img.naturalWidth, height: img.naturalHeight }
				: undefined;
		})
	);
	assert.match(drawn.src, /^blob:quilo:\/\/localhost\//);
	assert.deepEqual([drawn.width, drawn.height], [4, 4]);
	assert.equal(
		await world.present('[data-testid="receipt-dialog"] :is(iframe, object, embed)'),
		false
	);
	// The decoded picture is the receipt's: its four coloured quarters, read
	// back in the page through a canvas (the blob is of the page's own origin).
	const receipt = readPng(RECEIPT_PNG);
	const pixels = await world.session.execute('read the receipt pixels', () => {
		const img = document.querySelector('[data-testid="receipt"]');
		const canvas = document.createElement('canvas');
		canvas.width = img.naturalWidth;
		canvas.height = img.naturalHeight;
		const g = canvas.getContext('2d');
		g.drawImage(img, 0, 0);
		return Array.from(g.getImageData(0, 0, canvas.width, canvas.height).data);
	});
	for (const [x, y] of [
		[0, 0],
		[3, 0],
		[0, 3],
		[3, 3]
	]) {
		const at = (y * 4 + x) * 4;
		const seen = pixels.slice(at, at + 3);
		const wanted = receipt.pixel(x, y).slice(0, 3);
		assert.ok(
			seen.every((v, i) => Math.abs(v - wanted[i]) <= 12),
			`pixel ${x},${y}: ${seen} decoded, ${wanted} in the receipt`
		);
	}
});
