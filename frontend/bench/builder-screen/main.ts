// The site builder screen alone, for its size: everything it loads, built the
// way the app builds it (the Svelte runtime and the shared parts included).
import { mount } from 'svelte';
import '../page.css';
import BuilderScreen from '$lib/builder/BuilderScreen.svelte';

mount(BuilderScreen, {
	target: document.getElementById('bench')!,
	props: { companyId: '1', companyName: 'Bench', instance: 'sb-1' }
});
