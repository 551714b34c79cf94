// The quotes screen in the real executable with the stand-in `claude` tool
// printing a recorded draft (a catalogue search with its products, then the
// JSON answer): the quote is created and opened with its lines, and the
// tool was given the company's catalogue address; the PDF is saved in
// Downloads as "preventivo-" + prefix + number + "-" + year + ".pdf", and a
// prefix made of path parts and control characters still lands inside
// Downloads under a safe name. Runs under scripts/with-display and
// scripts/with-keyring.
import assert from 'node:assert/strict';
import {
	chmod,
	copyFile,
	mkdir,
	mkdtemp,
	readdir,
	readFile,
	rm,
	writeFile
} from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import { FRESH_SHOW, ROOT, settings, startCustomerWorld } from './lib/customer-world.mjs';
import { waitFor } from './lib/webdriver.mjs';

const { activateQuotes } = await import(join(ROOT, 'testing/stand-in/routes/quotes.mjs'));

const CATALOG_URL = `${settings.api_url}/app/catalog/42/mcp`;
const products = [
	{ code: 'SED-01', description: 'Sedia Nordica rovere', um: 'pz', prices: { net1: 80 } },
	{ code: 'TAV-02', description: 'Tavolo allungabile 160', um: 'pz', prices: { gross1: 610 } }
];
const answer = {
	customer: { name: 'Giulia Neri', company: 'Studio Neri', email: 'giulia@neri.test', phone: '' },
	items: [
		{ asked: 'quattro sedie in rovere', qty: 4, note: '', code: 'SED-01', alternatives: [] },
		{ asked: 'un tavolo allungabile', qty: 1, note: 'noce', code: 'TAV-02', alternatives: [] },
		{ asked: 'montaggio a domicilio', qty: 1, note: '', code: '', alternatives: [] }
	]
};
// What Claude Code prints in stream-json for such a run.
const recordedDraft = [
	{ type: 'system', subtype: 'init', tools: ['mcp__quilo-catalogo__search_products'] },
	{
		type: 'assistant',
		message: {
			content: [
				{
					type: 'tool_use',
					id: 'tu-1',
					name: 'mcp__quilo-catalogo__search_products',
					input: { query: 'sedia rovere' }
				}
			]
		}
	},
	{
		type: 'user',
		message: {
			content: [
				{
					type: 'tool_result',
					tool_use_id: 'tu-1',
					content: [{ type: 'text', text: JSON.stringify({ products }) }]
				}
			]
		}
	},
	{ type: 'result', subtype: 'success', is_error: false, result: JSON.stringify(answer) }
];

let world;
let scratch;
let log;

before(async () => {
	scratch = await mkdtemp(join(tmpdir(), 'quilo-quotes-'));
	log = join(scratch, 'claude-log');
	const out = join(scratch, 'draft.jsonl');
	await writeFile(out, recordedDraft.map((line) => JSON.stringify(line)).join('\n') + '\n');
	world = await startCustomerWorld({
		seed: (state) => activateQuotes(state),
		env: { FAKE_CLAUDE_OUT: out, FAKE_CLAUDE_LOG: log },
		prepare: async (home) => {
			const bin = join(home, '.local/bin');
			await mkdir(bin, { recursive: true });
			await copyFile(join(ROOT, 'testing/fake-claude/claude'), join(bin, 'claude'));
			await chmod(join(bin, 'claude'), 0o755);
		}
	});
	await waitFor('the quotes module is listed', () => world.present('[data-module="qu-1"]'), {
		timeoutMs: 60_000
	});
	await world.click('open the quotes', '[data-module="qu-1"]');
	await waitFor('the list is shown', () => world.present('[data-testid="quotes-list"]'));
});

after(async () => {
	await world?.stop();
	if (scratch) await rm(scratch, { recursive: true, force: true });
});

const activation = () => world.standIn.state.quotes['42/qu-1'];
const type = (step, selector, value) =>
	world.session.execute(
		step,
		(s, v) => {
			const field = document.querySelector(s);
			if (!field) return false;
			field.value = v;
			field.dispatchEvent(new Event('input', { bubbles: true }));
			return true;
		},
		selector,
		value
	);

/** The fake tool's recorded runs: { args, env } of each -p call. */
async function draftRuns() {
	const names = await readdir(log).catch(() => []);
	const runs = [];
	for (const name of names.filter((n) => n.endsWith('.args')).sort()) {
		const args = (await readFile(join(log, name), 'utf8')).split('\0').slice(0, -1);
		if (args[0] !== '-p') continue;
		const env = (await readFile(join(log, name.replace('.args', '.env')), 'utf8')).split('\0');
		runs.push({ args, env });
	}
	return runs;
}

async function savePdf(step) {
	await world.markNotices();
	const before = await world.downloads();
	await world.press(step, '[data-testid="editor-pdf"]:not([disabled])');
	const name = await world.newDownload('the PDF in Downloads', before);
	// The notice comes once the file is whole.
	await waitFor('the notice offers "Show"', () => world.present(FRESH_SHOW));
	return name;
}

test('a draft from a request creates and opens its quote, the tool given the catalogue address', async () => {
	const count = activation().quotes.length;
	await world.press('ask for a draft', '[data-testid="from-text"]');
	await waitFor('the request box', () =>
		type('paste the request', '[data-testid="request-text"]', 'Buongiorno, vorrei 4 sedie...')
	);
	await world.press('make the draft', '[data-testid="make-draft"]:not([disabled])');
	await waitFor('the editor opens', () => world.present('[data-testid="quote-editor"]'), {
		timeoutMs: 60_000
	});

	assert.equal(activation().quotes.length, count + 1);
	const created = activation().quotes.at(-1);
	assert.deepEqual(
		[created.customer.name, created.customer.company, created.customer.email],
		['Giulia Neri', 'Studio Neri', 'giulia@neri.test']
	);
	assert.deepEqual(
		created.lines.map((l) => [l.code, l.qty, l.price]),
		[
			['SED-01', 4, 80],
			['TAV-02', 1, 500],
			['', 1, 0]
		]
	);
	const shown = await waitFor('the lines are drawn', () =>
		world.session.execute('read the lines', () => {
			const rows = [...document.querySelectorAll('[data-testid="quote-line"]')];
			return rows.length === 3
				? rows.map((r) => r.querySelector('[data-testid="line-code"]')?.textContent.trim() ?? '')
				: undefined;
		})
	);
	assert.deepEqual(shown, ['SED-01', 'TAV-02', '']);
	const unmatched = await world.session.execute(
		'read the unmatched words',
		() => document.querySelector('[data-testid="unmatched"]')?.textContent ?? ''
	);
	assert.match(unmatched, /montaggio a domicilio/);

	const runs = await draftRuns();
	assert.equal(runs.length, 1);
	const { args, env } = runs[0];
	const config = JSON.parse(args[args.indexOf('--mcp-config') + 1]);
	assert.deepEqual(
		Object.values(config.mcpServers).map((s) => s.url),
		[CATALOG_URL]
	);
	assert.ok(env.includes(`QUILO_CATALOG_TOKEN=${world.tokens.access_token}`));
	assert.ok(!args.some((a) => a.includes(world.tokens.access_token)), 'no token in the arguments');
});

test('the PDF is saved as "preventivo-" + prefix + number + "-" + year + ".pdf", a hostile prefix inside Downloads', async () => {
	const quote = activation().quotes.at(-1);
	const first = await savePdf('save the PDF');
	assert.equal(first, `preventivo-P-${quote.number}-${quote.year}.pdf`);
	const bytes = await readFile(join(world.downloadsFolder, first));
	assert.equal(bytes.subarray(0, 5).toString('latin1'), '%PDF-');
	assert.match(bytes.toString('latin1'), new RegExp(`Preventivo P-${quote.number}/${quote.year}`));
	assert.deepEqual(
		activation().pdfs.map((p) => p.id),
		[quote.id]
	);

	// A prefix made of path parts and control characters, typed in the settings.
	const prefix = '../../fuori/\u0007\t';
	await world.press('back to the list', '[data-testid="editor-back"]');
	await world.press('open the settings', '[data-section="settings"]');
	await waitFor('the prefix field', () =>
		type('type the prefix', '[data-testid="prefix"]', prefix)
	);
	await world.press('save the settings', '[data-testid="settings-save"]:not([disabled])');
	await waitFor('the prefix is saved', () => activation().settings.prefix === prefix);
	await world.press('back to the quotes', '[data-section="quotes"]');
	await world.press('open the quote', `[data-testid="quote-row"][data-id="${quote.id}"] button`);
	const hostile = await savePdf('save the PDF again');
	assert.equal(hostile, `preventivo-.._.._fuori___${quote.number}-${quote.year}.pdf`);
	const home = await readdir(world.home);
	assert.ok(!home.includes('fuori'), `nothing outside Downloads: ${home}`);
	assert.deepEqual(await world.downloads(), [first, hostile].sort());
});
