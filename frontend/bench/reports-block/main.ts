// The reports block alone, for its size: the component and everything it
// loads, built the way the app builds it. Kept on the window so that it stays
// in the bundle; never mounted.
import '../page.css';
import ReportsBlock from '$lib/review/ReportsBlock.svelte';

(window as unknown as { __component: unknown }).__component = ReportsBlock;
