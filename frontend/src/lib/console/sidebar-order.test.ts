// The console's sidebar mounted in a document with a site-builder activation
// open: the builder's site list comes before the section groups.
import { flushSync, mount, unmount } from 'svelte';
import { afterEach, describe, expect, it } from 'vitest';
import { sectionNav } from '$lib/blocks/section-nav.svelte';
import { texts } from '$lib/texts';
import ConsoleSidebar from './ConsoleSidebar.svelte';
import type { ConsoleState } from './console-state.svelte';
import { activation, company } from './fixtures';

const sites = activation({ id: 'sb-1', module: 'site_builder', label: 'Sito vetrina' });
const rossi = company({ id: '42', name: 'Rossi', modules: [sites] });

afterEach(() => {
	sectionNav.sections = [];
	document.body.innerHTML = '';
});

describe('the console sidebar with an activation open', () => {
	it('lists the sites first, then the section groups in their order', () => {
		texts.set('en');
		sectionNav.sections = [
			{ value: 'team', label: 'Team notes', group: 'admin' },
			{ value: 'files', label: 'Files' },
			{ value: 'ask', label: 'Questions', group: 'client' }
		];
		const con = {
			company: rossi,
			activation: sites,
			companies: [rossi],
			nav: { section: 'module:site_builder' }
		} as unknown as ConsoleState;
		const sidebar = mount(ConsoleSidebar, {
			target: document.body,
			props: { con, account: { name: 'Marta', email: 'marta@quilo.test', companies: [] } }
		});
		flushSync();
		const order = [
			...document.querySelectorAll('[data-testid="builder-projects"], [data-testid^="sections-"]')
		].map((el) => el.getAttribute('data-testid'));
		expect(order).toEqual([
			'builder-projects',
			'sections-general',
			'sections-client',
			'sections-admin'
		]);
		unmount(sidebar);
	});
});
