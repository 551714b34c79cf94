// The tools screen alone, for its size: everything it loads, built the way
// the app builds it. Mounted with a company that has no activation, so the
// page also runs.
import { mount } from 'svelte';
import '../page.css';
import ToolsScreen from '$lib/tools/ToolsScreen.svelte';

mount(ToolsScreen, {
	target: document.getElementById('bench')!,
	props: { companyId: '1', companyName: 'Bench', instance: 'mcp-1', role: 'client' }
});
