// The quotes module in Chromium against the stand-in, with the harness's fake
// core answering `claude_quote_draft` (its checks, then a recorded draft) and
// `save_download` (the core's safe name, numbered on a clash): list and figures, search, sort and paging, new and drafted quotes,
// the editor with its totals, leave dialog, duplicate, delete and PDF, the
// settings, and the team's Easyfatt tab.
import assert from 'node:assert/strict';
import { after, before, beforeEach, describe, test } from 'node:test';
import { activateQuotes } from '../../testing/stand-in/routes/quotes.mjs';
import { openAdminCompany, openPage, startWorld } from './lib/harness.mjs';

let world;
before(async () => {
	world = await startWorld();
});
after(() => world?.stop());
beforeEach(() => {
	world.standIn.state.reset();
	activateQuotes(world.standIn.state);
});

const TIMEOUT = 30_000;
const state = () => world.standIn.state;
const activation = () => state().quotes['42/qu-1'];
const requests = (method, pattern) =>
	state().requests.filter((r) => r.method === method && pattern.test(r.path));

/** The opener, notifications and clipboard, recorded; the core's commands are the harness's. */
function nativeFakes() {
	const fake = window.__QUILO_FAKE__;
	const native = { revealed: [], copied: [] };
	window.__NATIVE__ = native;
	fake.handle('plugin:opener|reveal_item_in_dir', (a) => (native.revealed.push(a.path), null));
	fake.handle('plugin:notification|is_permission_granted', () => false);
	fake.handle('plugin:app|version', () => '0.0.53');
	Object.defineProperty(navigator, 'clipboard', {
		value: { writeText: async (text) => void native.copied.push(text) }
	});
}

const DRAFT = {
	result: {
		answer: {
			customer: { name: 'Giulia Neri', company: 'Hotel Miramare', email: 'giulia@miramare.test' },
			items: [
				{ asked: 'divani tre posti', qty: 4, note: 'blu', code: 'DIV-01' },
				{ asked: '', code: '' },
				{ asked: 'lampade da terra', qty: 2, code: 'LMP-99' }
			]
		},
		products: [
			{
				code: 'DIV-01',
				description: 'Divano tre posti',
				um: 'pz',
				prices: { gross1: 1220, net1: 1000 }
			}
		]
	}
};

async function until(what, check) {
	const end = Date.now() + TIMEOUT;
	for (;;) {
		const value = await check();
		if (value) return value;
		if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
		await new Promise((r) => setTimeout(r, 50));
	}
}

async function openQuotes({ email = 'anna@rossi.test', draft = DRAFT } = {}) {
	const page = await openPage(world, {
		files: await world.sessionFiles(email),
		locale: 'en',
		quoteDraft: draft
	});
	await page.addInitScript(nativeFakes);
	await page.goto(`${world.origin}/app`);
	await page.locator('[data-module="qu-1"]').click({ timeout: TIMEOUT });
	await page.getByTestId('quote-table').waitFor({ timeout: TIMEOUT });
	return page;
}

const toast = (page, text) =>
	page.locator('[data-sonner-toast]', { hasText: text }).first().waitFor({ timeout: TIMEOUT });
const rows = (page) => page.getByTestId('quote-row');
const native = (page) =>
	page.evaluate(() => ({
		...window.__NATIVE__,
		...window.__CORE__,
		saved: window.__CORE__.downloads
	}));
const openFirst = async (page) => {
	await rows(page).first().click();
	await page.getByTestId('quote-editor').waitFor({ timeout: TIMEOUT });
};

describe('the list', () => {
	test('the toolbar keeps search and sort on one line; names line up; the header stays in view', async () => {
		const page = await openQuotes();
		try {
			await page.setViewportSize({ width: 900, height: 700 });
			const box = async (id) => page.getByTestId(id).boundingBox();
			const [search, sort] = [await box('quote-search'), await box('quote-sort')];
			assert.ok(
				Math.abs(search.y + search.height / 2 - (sort.y + sort.height / 2)) < 4,
				`search at ${search.y}, sort at ${sort.y}`
			);
			// Where each row's customer text starts, with an avatar or without a name.
			const starts = await rows(page).evaluateAll((all) =>
				all.map((row) => {
					const cell = row.querySelector('td:nth-child(2) > span');
					const walker = document.createTreeWalker(cell, NodeFilter.SHOW_TEXT);
					let last = null;
					while (walker.nextNode())
						if (walker.currentNode.textContent.trim()) last = walker.currentNode;
					const range = document.createRange();
					range.selectNodeContents(last);
					return Math.round(range.getBoundingClientRect().left);
				})
			);
			assert.equal(new Set(starts).size, 1, `customer offsets: ${[...new Set(starts)].join(', ')}`);
			// Scrolling down the list keeps the column headings in view.
			const header = await page.getByTestId('quote-table').evaluate(async (table) => {
				let scroller = table.parentElement;
				while (
					scroller &&
					!(
						scroller.scrollHeight > scroller.clientHeight &&
						/auto|scroll/.test(getComputedStyle(scroller).overflowY)
					)
				)
					scroller = scroller.parentElement;
				scroller.scrollTop += 600;
				await new Promise((r) => requestAnimationFrame(r));
				return {
					head: table.querySelector('thead').getBoundingClientRect().top,
					top: Math.max(0, scroller.getBoundingClientRect().top)
				};
			});
			assert.ok(header.head >= header.top - 1, `header at ${header.head}, view from ${header.top}`);
		} finally {
			await page.context().close();
		}
	});

	test('figures, filter counts, a debounced search with its recorded query, sorting', async () => {
		const page = await openQuotes();
		try {
			const figure = (key) => page.locator(`[data-figure="${key}"]`).innerText();
			assert.match(await figure('all'), /100[\s\S]*25 drafts/);
			assert.match(await figure('rate'), /50%/);
			assert.match(await figure('accepted'), /€[\s\S]*25 quotes/);
			assert.equal(await rows(page).count(), 50);
			const filter = (key) => page.locator(`[data-filter="${key}"]`).innerText();
			assert.match(await filter('all'), /All\s*100/);
			assert.match(await filter('sent'), /Sent\s*25/);

			state().requests = [];
			// Four keystrokes within one task: however busy the machine, they come
			// closer together than the wait, so one search must follow.
			await page.getByTestId('quote-search').evaluate((input) => {
				for (const end of [1, 2, 3, 4]) {
					input.value = 'Mira'.slice(0, end);
					input.dispatchEvent(new Event('input', { bubbles: true }));
				}
			});
			await until('the search answered', async () => (await rows(page).count()) < 50);
			const lists = requests('GET', /\/quotes\/42\/qu-1\/list$/);
			assert.deepEqual(
				lists.map((r) => r.query),
				['?q=Mira&sort=recent&limit=50']
			);
			for (const text of await rows(page).allInnerTexts()) assert.match(text, /Hotel Miramare/);
			// While searching the filter tabs show no numbers.
			assert.equal((await filter('sent')).trim(), 'Sent');

			state().requests = [];
			await page.getByTestId('quote-search').fill('a&b #1 50%');
			await page.getByTestId('no-rows').waitFor({ timeout: TIMEOUT });
			await until('the odd search recorded', () => requests('GET', /\/list$/).length > 0);
			assert.equal(new URLSearchParams(requests('GET', /\/list$/)[0].query).get('q'), 'a&b #1 50%');

			await page.getByTestId('quote-search').fill('');
			// The app's own select: its trigger opens a list of options.
			await page.getByTestId('quote-sort').click();
			await page.locator('[role="option"][data-value="total_desc"]').click();
			const top = Math.max(...activation().quotes.map((q) => q.totalCents));
			await until('sorted by amount', async () => {
				const id = await rows(page).first().getAttribute('data-id');
				return activation().quotes.find((q) => q.id === id)?.totalCents === top;
			});
			await page.locator('[data-filter="rejected"]').click();
			await until('only rejected', async () => (await rows(page).count()) === 25);
		} finally {
			await page.context().close();
		}
	});

	test('"show more" asks from the number shown and skips a quote already shown', async () => {
		const page = await openQuotes();
		try {
			// A quote added elsewhere pushes the fiftieth one to the next page.
			const newest = {
				...activation().quotes.at(-1),
				id: 'q-elsewhere',
				createdAt: Math.floor(Date.now() / 1000) + 60
			};
			activation().quotes.push(newest);
			state().requests = [];
			await page.getByTestId('more').click();
			await until('the next page', async () => (await rows(page).count()) > 50);
			assert.equal(requests('GET', /\/list$/)[0].query, '?sort=recent&limit=50&offset=50');
			const ids = await rows(page).evaluateAll((els) => els.map((e) => e.dataset.id));
			// Page two starts with the old fiftieth quote, which is shown once.
			assert.equal(ids.length, 99);
			assert.equal(new Set(ids).size, 99);
			assert.ok(!ids.includes('q-elsewhere'));
			assert.match(await page.getByTestId('more').innerText(), /Show more \(99 of 101\)/);
		} finally {
			await page.context().close();
		}
	});
});

describe('new quotes', () => {
	test('a blank quote opens in the editor with the next number', async () => {
		const page = await openQuotes();
		try {
			const year = new Date().getUTCFullYear();
			const next = activation().next[year] + 1;
			await page.getByTestId('new-quote').click();
			await page.getByTestId('quote-editor').waitFor({ timeout: TIMEOUT });
			assert.equal(await page.getByTestId('editor-title').innerText(), `Quote P-${next}/${year}`);
			assert.equal(await page.getByTestId('no-lines').count(), 1);
			await page.getByTestId('editor-back').click();
			assert.match(await rows(page).first().innerText(), new RegExp(`P-${next}/${year}`));
			assert.match(await page.locator('[data-figure="all"]').innerText(), /101[\s\S]*26 drafts/);
		} finally {
			await page.context().close();
		}
	});

	test('a draft from a request opens with its lines and unmatched words; the catalogue address is the API one', async () => {
		const page = await openQuotes();
		try {
			await page.getByTestId('from-text').click();
			await page
				.getByTestId('request-text')
				.fill('Buongiorno, ci servono 4 divani blu e 2 lampade.');
			await page.getByTestId('make-draft').click();
			await page.getByTestId('quote-editor').waitFor({ timeout: TIMEOUT });
			assert.equal(
				await page.getByTestId('unmatched').innerText(),
				"Not found in the catalogue: lampade da terra. The lines are there with the customer's words and a zero price: fill them in."
			);
			const lines = page.getByTestId('quote-line');
			assert.equal(await lines.count(), 2);
			assert.equal(
				await lines.nth(0).locator('[data-field="description"]').inputValue(),
				'Divano tre posti — blu'
			);
			assert.equal(await lines.nth(0).locator('[data-field="qty"]').inputValue(), '4');
			assert.equal(await lines.nth(0).locator('[data-field="price"]').inputValue(), '1000');
			assert.equal(await lines.nth(1).locator('[data-field="price"]').inputValue(), '0');
			const { drafts } = await native(page);
			assert.equal(drafts.length, 1);
			assert.equal(drafts[0].url, `${world.api}/app/catalog/42/mcp`);
			assert.ok(drafts[0].token.length > 10);
			const created = activation().quotes.at(-1);
			assert.equal(created.customer.company, 'Hotel Miramare');
			assert.equal(created.totalCents, 4 * 1000 * 122);
		} finally {
			await page.context().close();
		}
	});

	test('a failed draft shows its message and keeps the text', async () => {
		const page = await openQuotes({ draft: { error: 'Claude Code non ha finito la bozza' } });
		try {
			await page.getByTestId('from-text').click();
			await page.getByTestId('request-text').fill('Servono sedie');
			await page.getByTestId('make-draft').click();
			await toast(page, 'Claude Code non ha finito la bozza');
			assert.equal(await page.getByTestId('request-text').inputValue(), 'Servono sedie');
			assert.equal(requests('POST', /\/quotes\/42\/qu-1$/).length, 0);
		} finally {
			await page.context().close();
		}
	});
});

describe('the editor', () => {
	test('catalogue pick, free line, number commits, totals, status and save', async () => {
		const page = await openQuotes();
		try {
			await page.getByTestId('new-quote').click();
			await page.getByTestId('quote-editor').waitFor({ timeout: TIMEOUT });
			const picker = page.getByTestId('catalog-picker').locator('input');
			await picker.pressSequentially('div', { delay: 30 });
			await page
				.locator('[data-testid="picker-results"] [data-code="DIV-01"]')
				.click({ timeout: TIMEOUT });
			assert.equal(await picker.inputValue(), '');
			await page.getByTestId('free-line').click();
			const lines = page.getByTestId('quote-line');
			await lines.nth(1).locator('[data-field="description"]').fill('Trasporto');
			const commit = async (i, field, text) => {
				const input = lines.nth(i).locator(`[data-field="${field}"]`);
				await input.fill(text);
				await input.press('Enter');
				return input;
			};
			await commit(0, 'qty', '1,5');
			await commit(0, 'discount', '150');
			assert.equal(await (await commit(1, 'price', '1.250,00')).inputValue(), '0');
			await commit(1, 'price', '50');
			await commit(1, 'vat', '10');
			await commit(0, 'discount', '0');
			// 1.5 × 1000 at 22 % and 50 at 10 %: net 1550, VAT 330 + 5.
			assert.match(await page.locator('[data-total="net"]').innerText(), /1,550\.00/);
			assert.match(await page.locator('[data-total="total"]').innerText(), /1,885\.00/);
			const groups = await page.locator('[data-vat-group]').allInnerTexts();
			assert.deepEqual(groups, ['VAT 10% on €50.00', 'VAT 22% on €1,500.00']);
			await page.locator('[data-status="sent"]').click();
			await page.getByTestId('editor-save').click();
			await toast(page, 'Quote saved.');
			const saved = activation().quotes.at(-1);
			assert.equal(saved.status, 'sent');
			assert.deepEqual(
				saved.lines.map((l) => [l.code, l.qty, l.price, l.vat]),
				[
					['DIV-01', 1.5, 1000, 22],
					['', 1, 50, 10]
				]
			);
			assert.equal(saved.totalCents, 188500);
		} finally {
			await page.context().close();
		}
	});

	test('leave dialog: discard drops the changes, save keeps them', async () => {
		const page = await openQuotes();
		try {
			await openFirst(page);
			await page.getByTestId('quote-notes').fill('da scartare');
			await page.getByTestId('editor-back').click();
			const dialog = page.getByTestId('leave-dialog');
			await dialog.waitFor({ timeout: TIMEOUT });
			await dialog.getByRole('button', { name: 'Discard the changes' }).click();
			await page.getByTestId('quote-table').waitFor({ timeout: TIMEOUT });
			assert.equal(requests('PATCH', /^\/app\/quotes\//).length, 0);

			await openFirst(page);
			assert.equal(await page.getByTestId('quote-notes').inputValue(), '');
			await page.getByTestId('quote-notes').fill('da tenere');
			await page.getByTestId('editor-back').click();
			await page
				.getByTestId('leave-dialog')
				.getByRole('button', { name: 'Save and go on' })
				.click();
			await page.getByTestId('quote-table').waitFor({ timeout: TIMEOUT });
			const patched = requests('PATCH', /^\/app\/quotes\//);
			assert.equal(patched.length, 1);
			assert.equal(JSON.parse(patched[0].body).notes, 'da tenere');
		} finally {
			await page.context().close();
		}
	});

	test('duplicate makes a new quote with the customer and lines; delete asks and removes', async () => {
		const page = await openQuotes();
		try {
			await openFirst(page);
			const original = await page.getByTestId('editor-subtitle').innerText();
			const before = activation().quotes.length;
			await page.getByTestId('editor-duplicate').click();
			await until('the copy', () => activation().quotes.length === before + 1);
			const copy = activation().quotes.at(-1);
			await until('the copy open', async () =>
				(await page.getByTestId('editor-title').innerText()).includes(
					`P-${copy.number}/${copy.year}`
				)
			);
			assert.equal(await page.getByTestId('editor-subtitle').innerText(), original);
			assert.equal(copy.status, 'draft');

			await page.getByTestId('editor-delete').click();
			const dialog = page.getByTestId('delete-dialog');
			await dialog
				.getByText(`Delete Quote P-${copy.number}/${copy.year}?`)
				.waitFor({ timeout: TIMEOUT });
			await dialog.getByRole('button', { name: 'Delete' }).click();
			await toast(page, 'Quote deleted.');
			await page.getByTestId('quote-table').waitFor({ timeout: TIMEOUT });
			assert.equal(activation().quotes.length, before);
		} finally {
			await page.context().close();
		}
	});

	test('PDF with unsaved changes saves first; a failed save asks no PDF; a hostile prefix stays a file name', async () => {
		const page = await openQuotes();
		try {
			await openFirst(page);
			const title = await page.getByTestId('editor-title').innerText();
			const [, number, year] = /P-(\d+)\/(\d+)/.exec(title);
			await page.getByTestId('quote-notes').fill('prima salva');
			state().requests = [];
			await page.getByTestId('editor-pdf').click();
			await toast(page, 'Saved to your Downloads folder.');
			const order = state()
				.requests.filter((r) => r.path.startsWith('/app/quotes/'))
				.map((r) => `${r.method} ${r.path.endsWith('/pdf') ? 'pdf' : 'quote'}`);
			assert.deepEqual(order, ['PATCH quote', 'GET pdf']);
			const { saved } = await native(page);
			assert.deepEqual(
				saved.map((s) => [s.name, s.head]),
				[[`preventivo-P-${number}-${year}.pdf`, '%PDF-']]
			);
			assert.ok(activation().pdfs[0].brand);
			await page
				.locator('[data-sonner-toast]')
				.getByRole('button', { name: 'Show' })
				.first()
				.click();
			await until('revealed', async () => (await native(page)).revealed.length === 1);

			await page.getByTestId('quote-notes').fill('non salvabile');
			await world.control('fail', {
				method: 'PATCH',
				path: '/app/quotes/42/qu-1/*',
				status: 500,
				times: 1
			});
			state().requests = [];
			await page.getByTestId('editor-pdf').click();
			await toast(page, 'injected 500');
			assert.equal(requests('GET', /\/pdf$/).length, 0);
			assert.equal(await page.getByTestId('quote-editor').getAttribute('data-dirty'), 'true');
		} finally {
			await page.context().close();
		}
		activation().settings.prefix = '../../.config/\u0007';
		const hostile = await openQuotes();
		try {
			await openFirst(hostile);
			await hostile.getByTestId('editor-pdf').click();
			await toast(hostile, 'Saved to your Downloads folder.');
			const [{ name }] = (await native(hostile)).saved;
			assert.match(name, /^preventivo-\.\._\.\._\.config__\d+-\d+\.pdf$/);
		} finally {
			await hostile.context().close();
		}
	});

	test('an empty PDF answer is an error and saves nothing', async () => {
		const page = await openQuotes();
		try {
			await openFirst(page);
			await world.control('fail', {
				method: 'GET',
				path: '/app/quotes/42/qu-1/*',
				status: 200,
				body: '',
				times: 1
			});
			await page.getByTestId('editor-pdf').click();
			await toast(page, 'The PDF came back empty');
			assert.equal((await native(page)).saved.length, 0);
		} finally {
			await page.context().close();
		}
	});
});

describe('settings and Easyfatt', () => {
	test('the settings save with their toast; the customer has no Easyfatt tab', async () => {
		const page = await openQuotes();
		try {
			assert.equal(await page.locator('[data-section="easyfatt"]').count(), 0);
			await page.locator('[data-section="settings"]').click();
			await page.getByTestId('quote-settings').waitFor({ timeout: TIMEOUT });
			await page.getByTestId('prefix').fill('R-');
			await page.getByTestId('unsaved').waitFor({ timeout: TIMEOUT });
			await page.getByTestId('price-field').selectOption('net2');
			await page.getByTestId('settings-save').click();
			await toast(page, 'Settings: saved.');
			assert.equal(activation().settings.prefix, 'R-');
			assert.equal(activation().settings.priceField, 'net2');
			await page.getByTestId('unsaved').waitFor({ state: 'detached', timeout: TIMEOUT });
		} finally {
			await page.context().close();
		}
	});

	test('the team creates the connection without a toast and regenerates it with one', async () => {
		const page = await openPage(world, {
			files: await world.sessionFiles('team@quilo.test'),
			locale: 'en'
		});
		await page.addInitScript(nativeFakes);
		try {
			await openAdminCompany(page, world.origin);
			const back = page.getByTestId('back-to-company');
			const item = page.locator('[data-module-item="quotes"]');
			await until(
				'the company open',
				async () => (await back.count()) > 0 || (await item.count()) > 0
			);
			if ((await back.count()) > 0) await back.click();
			await item.click({ timeout: TIMEOUT });
			await page.getByTestId('quotes-screen').waitFor({ timeout: TIMEOUT });
			await page.locator('[data-section-item="easyfatt"]').click({ timeout: TIMEOUT });
			await page.getByTestId('easyfatt-none').waitFor({ timeout: TIMEOUT });
			await page.getByTestId('easyfatt-create').click();
			await page.locator('[data-easyfatt="login"]').waitFor({ timeout: TIMEOUT });
			assert.equal(await page.locator('[data-easyfatt="login"]').inputValue(), 'ef-42-1');
			assert.equal(
				await page.getByTestId('products-last').innerText(),
				'Easyfatt has not sent any products yet.'
			);
			assert.equal(await page.locator('[data-sonner-toast]').count(), 0);
			await page.getByTestId('easyfatt-regenerate').click();
			await page
				.getByTestId('regenerate-dialog')
				.getByRole('button', { name: 'New login and password' })
				.click();
			await toast(page, 'New login and password ready');
			assert.equal(await page.locator('[data-easyfatt="login"]').inputValue(), 'ef-42-2');
			await page.locator('[data-copy="password"]').click();
			await toast(page, 'Copied.');
			assert.deepEqual((await native(page)).copied, ['pw2-Zq81xKv3']);
		} finally {
			await page.context().close();
		}
	});
});

test('the "/preview" page draws the quotes screen on sample data, a draft included', async () => {
	const page = await openPage(world, { locale: 'en' });
	try {
		await page.goto(`${world.origin}/preview`);
		await page
			.locator('[data-testid="preview-module"][data-module="quotes"]')
			.click({ timeout: TIMEOUT });
		await page.getByTestId('quote-table').waitFor({ timeout: TIMEOUT });
		assert.equal(await rows(page).count(), 12);
		await page.getByTestId('from-text').click();
		await page.getByTestId('request-text').fill('Quattro divani e due lampade');
		await page.getByTestId('make-draft').click();
		await page.getByTestId('unmatched').waitFor({ timeout: TIMEOUT });
		assert.equal(await page.getByTestId('quote-line').count(), 2);
		assert.equal(state().requests.filter((r) => r.path.startsWith('/app/quotes/')).length, 0);
	} finally {
		await page.context().close();
	}
});
