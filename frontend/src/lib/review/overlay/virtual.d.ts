declare module 'virtual:quilo-review-overlay' {
	const text: string;
	export default text;
}
